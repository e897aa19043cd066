#include "driver/command_line.h"

#include <string_view>

namespace zarvo {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  if (argc > 2) return {Action::kUsageError, {}};
  const std::string_view argument = argv[1];
  if (argument == "-h" || argument == "--help") return {Action::kHelp, {}};
  if (argument == "--version") return {Action::kVersion, {}};
  if (argument.starts_with("-")) return {Action::kUsageError, {}};
  return {Action::kRun, std::string(argument)};
}

}  // namespace zarvo
