#include "driver/command_line.h"

#include <getopt.h>

#include <string_view>
#include <vector>

#include "messages.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// The value getopt_long gives for --version, which has no short form.
constexpr int kVersionOption = 256;

// A leading "-" makes getopt_long hand each operand back in place (as 1) instead of
// stopping at the first one or reordering argv: options then stand anywhere, whatever
// POSIXLY_CORRECT says, and argv is never written to.
constexpr char kShortOptions[] = "-hnbv";

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},    {"version", no_argument, nullptr, kVersionOption},
    {"dry-run", no_argument, nullptr, 'n'}, {"backup", no_argument, nullptr, 'b'},
    {"verbose", no_argument, nullptr, 'v'}, {nullptr, 0, nullptr, 0},
};

// A usage error whose line is `pattern` naming `name`, quoted.
CommandLine UsageError(std::string_view pattern, std::string_view name) {
  CommandLine command;
  command.action = Action::kUsageError;
  command.error = DiagnosticLine(pattern, {{"name", Quoted(name)}});
  return command;
}

// The long option whose value getopt_long reported, or null for a short-only one.
const option* LongOptionOf(int value) {
  for (const option* entry = kLongOptions; entry->name != nullptr; ++entry) {
    if (entry->val == value) return entry;
  }
  return nullptr;
}

// getopt_long reports an unknown and an ambiguous long option alike; the number of
// names that the text begins tells them apart.
CommandLine LongOptionError(std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  const std::string_view typed = name.substr(2);
  int matches = 0;
  for (const option* entry = kLongOptions; entry->name != nullptr; ++entry) {
    if (std::string_view(entry->name).starts_with(typed)) ++matches;
  }
  if (matches > 1) return UsageError(messages::kIsAmbiguous, name);
  return UsageError(messages::kUnknownOption, name);
}

// What a '?' from getopt_long means. `argument` is the element it has just passed,
// which is the offending one whenever the fault lies in a long option.
CommandLine OptionError(int unknown, std::string_view argument) {
  if (unknown == 0) return LongOptionError(argument);
  // A value that names a known option means that option was given "=something".
  if (const option* known = LongOptionOf(unknown)) {
    const std::string name = std::string("--") + known->name;
    return UsageError(messages::kTakesNoArgument, name);
  }
  const char letter[] = {'-', static_cast<char>(unknown)};
  return UsageError(messages::kUnknownOption, std::string_view(letter, sizeof letter));
}

// Records the directory; a second one is an error.
bool TakeDirectory(CommandLine& command, const char* name) {
  if (command.request.directory) {
    command = UsageError(messages::kSecondDirectory, name);
    return false;
  }
  command.request.directory = name;
  return true;
}

// Applies one result of getopt_long; false once the scan must end.
bool TakeOption(CommandLine& command, int result, const char* const* argv) {
  switch (result) {
    case 1:
      return TakeDirectory(command, optarg);
    case 'h':
      command.action = Action::kHelp;
      return false;
    case kVersionOption:
      command.action = Action::kVersion;
      return false;
    case 'n':
      command.request.dry_run = true;
      return true;
    case 'b':
      command.request.backup = true;
      return true;
    case 'v':
      command.request.verbose = true;
      return true;
    default:
      command = OptionError(optopt, argv[optind - 1]);
      return false;
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // getopt_long takes a non-const argv for the reordering it does in its default mode,
  // which the leading "-" turns off; a private copy keeps the caller's argv out of it.
  std::vector<std::string> copies(argv, argv + argc);
  std::vector<char*> arguments;
  for (std::string& copy : copies) arguments.push_back(copy.data());
  arguments.push_back(nullptr);

  CommandLine command;
  opterr = 0;  // the messages are ours, and say "zarvo-convert" whatever argv[0] is
  optind = 0;  // 0, not 1: glibc then also forgets a cluster left half read
  int result;
  while ((result = getopt_long(argc, arguments.data(), kShortOptions, kLongOptions, nullptr)) !=
         -1) {
    if (!TakeOption(command, result, arguments.data())) return command;
  }
  // After "--" every element left is a directory.
  for (int index = optind; index < argc; ++index) {
    if (!TakeDirectory(command, arguments[index])) return command;
  }
  return command;
}

}  // namespace zarvo
