#pragma once

// The command line: the options and any number of directories, parsed by getopt_long in
// the GNU way (clusters such as -nv, unambiguous prefixes of the long names, options before
// or after the directory, "--" to end them). The parse prints nothing: it gives the
// record, and for a line that cannot be used the one error line the caller prints.

#include <string>
#include <vector>

#include "driver/run_record.h"

namespace zarvo {

// The exit status of a command line that cannot be used.
inline constexpr int kUsageStatus = 64;

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kRun;
  // With kRun: what each directory's run is asked to do (its `directory` unset), and the
  // directories, as given; none: the current one.
  Request request;
  std::vector<std::string> directories;
  // With kUsageError: the whole stderr line that names what was wrong.
  std::string error;
};

// Reads argv[1..argc). --help and --version, and the first error, end the scan where
// they stand, so what follows them is not looked at. Uses getopt_long's global state,
// which it resets first: it may be called any number of times, but not from two threads.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Whether argv[1..argc) asks for --check, as far as a look that allocates nothing can
// tell before the parse: for the out-of-memory handler, armed before it. True for an
// element before "--" that is "--check" or a prefix of it, which no option takes as its
// argument.
bool LooksLikeCheck(int argc, const char* const* argv);

}  // namespace zarvo
