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

// A usage error whose line is `pattern` with `fields`.
CommandLine UsageError(std::string_view pattern, MessageFields fields) {
  CommandLine command;
  command.action = Action::kUsageError;
  command.error = DiagnosticLine(pattern, fields);
  return command;
}

// A usage error whose line is `pattern` naming `name`, quoted.
CommandLine UsageError(std::string_view pattern, std::string_view name) {
  return UsageError(pattern, {{"name", Quoted(name)}});
}

// Every error names an option as it was typed, without its argument: a short one by its
// letter, also in a cluster ("-n" of "-no x"), a long one as far as its "=", shortened
// or not ("--out" of "--out=x").
std::string ShortName(int letter) { return {'-', static_cast<char>(letter)}; }
std::string_view LongName(std::string_view element) { return element.substr(0, element.find('=')); }

// Whether getopt_long's value names a long option.
bool IsLongOption(int value) {
  for (const option* entry = kLongOptions; entry->name != nullptr; ++entry) {
    if (entry->val == value) return true;
  }
  return false;
}

// getopt_long reports an unknown and an ambiguous long option alike; the number of
// names that the text begins tells them apart.
CommandLine LongOptionError(std::string_view argument) {
  const std::string_view name = LongName(argument);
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
  if (IsLongOption(unknown)) return UsageError(messages::kTakesNoArgument, LongName(argument));
  return UsageError(messages::kUnknownOption, ShortName(unknown));
}

// An option that needs an argument came last. `argument` is the element it stood in:
// a long option by itself, or a cluster of short ones, which is named by the letter.
CommandLine MissingArgument(int option, std::string_view argument) {
  if (argument.starts_with("--")) return UsageError(messages::kNeedsArgument, argument);
  return UsageError(messages::kNeedsArgument, ShortName(option));
}

// How the options that cannot go together were typed, each without its argument, as
// the errors name them: "-o", "--output" or "--out", and "-n" for the n of "-no x". The
// last time an option was given is the one kept.
struct Spellings {
  std::string dry_run;
  std::string backup;
  std::string output;
  std::string check;
};

// The options that ask for different things; gives the command unchanged when none do.
CommandLine Combined(CommandLine command, const Spellings& typed) {
  const Request& request = command.request;
  const auto conflict = [](std::string_view first, std::string_view second) {
    return UsageError(messages::kCannotCombine,
                      {{"first", Quoted(first)}, {"second", Quoted(second)}});
  };
  if (request.check && request.backup) return conflict(typed.check, typed.backup);
  if (request.check && request.output) return conflict(typed.check, typed.output);
  if (request.output && request.backup) return conflict(typed.output, typed.backup);
  if (request.output && request.dry_run) return conflict(typed.output, typed.dry_run);
  if (request.output && command.directories.size() > 1) {
    return UsageError(messages::kOutputSecondDirectory,
                      {{"option", Quoted(typed.output)}, {"name", Quoted(command.directories[1])}});
  }
  return command;
}

// How the option that getopt_long has just given was typed. `long_index` is what it
// set for a long option, else -1; a long option stands in the element before optind, or
// in the one before that when its argument was the next element.
std::string SpellingOf(int result, int long_index, const char* const* argv) {
  if (long_index < 0) return ShortName(result);
  const int element = optarg != nullptr && optarg == argv[optind - 1] ? optind - 2 : optind - 1;
  return std::string(LongName(argv[element]));
}

// Applies one result of getopt_long, typed as `spelling`; false once the scan must end.
bool TakeOption(CommandLine& command, Spellings& typed, int result, std::string spelling,
                const char* const* argv) {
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
      typed.dry_run = std::move(spelling);
      return true;
    case 'b':
      command.request.backup = true;
      typed.backup = std::move(spelling);
      return true;
    case 'v':
      command.request.verbose = true;
      return true;
    case 'o':
      command.request.output = optarg;
      typed.output = std::move(spelling);
      return true;
    case kCheckOption:
      command.request.check = true;
      typed.check = std::move(spelling);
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
  Spellings typed;
  opterr = 0;  // the messages are ours, and say "zarvo-convert" whatever argv[0] is
  optind = 0;  // 0, not 1: glibc then also forgets a cluster left half read
  for (;;) {
    int long_index = -1;
    const int result = getopt_long(argc, arguments, kShortOptions, kLongOptions, &long_index);
    if (result == -1) break;
    std::string spelling = SpellingOf(result, long_index, argv);
    if (!TakeOption(command, typed, result, std::move(spelling), argv)) return command;
  }
  // After "--" every element left is a directory.
  for (int index = optind; index < argc; ++index)
    command.directories.emplace_back(arguments[static_cast<std::size_t>(index)]);
  return Combined(std::move(command), typed);
}

namespace {

// True for an option that takes the next element as its argument: -o (alone, or ending a
// cluster) and --output or a prefix of it, without "=".
bool TakesTheNextElement(std::string_view element) {
  if (element.starts_with("--")) {
    return element.size() > 2 && std::string_view("--output").starts_with(element);
  }
  return element.size() > 1 && element[0] == '-' && element.find('o') == element.size() - 1;
}

}  // namespace

bool LooksLikeCheck(int argc, const char* const* argv) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view element = argv[index];
    if (element == "--") return false;
    // --check is the only long option that begins with "c".
    if (element.size() > 2 && std::string_view("--check").starts_with(element)) return true;
    if (TakesTheNextElement(element)) ++index;
  }
  return false;
}

}  // namespace zarvo
