#include "driver/command_line.h"

#include <getopt.h>

#include <string_view>
#include <utility>
#include <vector>

#include "messages.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// The value getopt_long gives for --version, which has no short form.
constexpr int kVersionOption = 256;
constexpr int kCheckOption = 257;

// A leading "-" makes getopt_long hand each operand back in place (as 1) instead of
// stopping at the first one or reordering argv: options then stand anywhere, whatever
// POSIXLY_CORRECT says, and argv is never written to. The ":" after it makes a missing
// argument ':' rather than '?', so it is told apart from an unknown option.
constexpr char kShortOptions[] = "-:hnbvo:";

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},    {"version", no_argument, nullptr, kVersionOption},
    {"dry-run", no_argument, nullptr, 'n'}, {"backup", no_argument, nullptr, 'b'},
    {"verbose", no_argument, nullptr, 'v'}, {"output", required_argument, nullptr, 'o'},
    {"check", no_argument, nullptr, kCheckOption}, {nullptr, 0, nullptr, 0},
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

// An option that needs an argument came last. `argument` is the element it stood in:
// a long option by itself, or a cluster of short ones, which is named by the letter.
CommandLine MissingArgument(int option, std::string_view argument) {
  if (argument.starts_with("--")) return UsageError(messages::kNeedsArgument, argument);
  const char letter[] = {'-', static_cast<char>(option)};
  return UsageError(messages::kNeedsArgument, std::string_view(letter, sizeof letter));
}

// The options that ask for different things; gives the command unchanged when none do.
CommandLine Combined(CommandLine command) {
  const Request& request = command.request;
  const auto conflict = [](std::string_view first, std::string_view second) {
    CommandLine error;
    error.action = Action::kUsageError;
    error.error = DiagnosticLine(messages::kCannotCombine,
                                 {{"first", Quoted(first)}, {"second", Quoted(second)}});
    return error;
  };
  if (request.check && request.backup) return conflict("--check", "--backup");
  if (request.check && request.output) return conflict("--check", "--output");
  if (request.output && request.backup) return conflict("--output", "--backup");
  if (request.output && request.dry_run) return conflict("--output", "--dry-run");
  if (request.output && command.directories.size() > 1) {
    return UsageError(messages::kOutputSecondDirectory, command.directories[1]);
  }
  return command;
}

// Applies one result of getopt_long; false once the scan must end.
bool TakeOption(CommandLine& command, int result, const char* const* argv) {
  switch (result) {
    case 1:
      command.directories.emplace_back(optarg);
      return true;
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
    case 'o':
      command.request.output = optarg;
      return true;
    case kCheckOption:
      command.request.check = true;
      return true;
    case ':':
      command = MissingArgument(optopt, argv[optind - 1]);
      return false;
    default:
      command = OptionError(optopt, argv[optind - 1]);
      return false;
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // getopt_long takes a non-const argv for the reordering it does in its default mode,
  // which the leading "-" turns off: it then writes nothing into it. No copy of it is
  // made, so that thousands of directories cost their names once.
  char* const* arguments = const_cast<char* const*>(argv);
  CommandLine command;
  command.directories.reserve(static_cast<std::size_t>(argc));
  opterr = 0;  // the messages are ours, and say "zarvo-convert" whatever argv[0] is
  optind = 0;  // 0, not 1: glibc then also forgets a cluster left half read
  int result;
  while ((result = getopt_long(argc, arguments, kShortOptions, kLongOptions, nullptr)) != -1) {
    if (!TakeOption(command, result, argv)) return command;
  }
  // After "--" every element left is a directory.
  for (int index = optind; index < argc; ++index)
    command.directories.emplace_back(arguments[static_cast<std::size_t>(index)]);
  return Combined(std::move(command));
}

}  // namespace zarvo
