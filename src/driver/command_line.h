#pragma once

// The command line: nothing (run here), a directory (run there), or an option that
// only prints something.

#include <string>

namespace zarvo {

// The exit status of a command line that cannot be used.
inline constexpr int kUsageStatus = 64;

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kRun;
  std::string directory;  // empty: the current directory
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace zarvo
