#include "driver/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

// The record in a few words: the action, the directories quoted, the options set, the
// error line; "run" alone is a run in the current directory with no option.
std::string Describe(const CommandLine& line) {
  static constexpr const char* kActions[] = {"run", "help", "version", "error"};
  std::string text = kActions[static_cast<int>(line.action)];
  for (const std::string& directory : line.directories) text += " '" + directory + "'";
  if (line.request.directory) text += " directory set";  // the parser leaves it to main
  if (line.request.dry_run) text += " -n";
  if (line.request.backup) text += " -b";
  if (line.request.verbose) text += " -v";
  if (line.request.check) text += " --check";
  if (line.request.output) text += " -o '" + *line.request.output + "'";
  if (!line.error.empty()) text += " " + line.error;
  return text;
}

struct Case {
  std::vector<const char*> arguments;
  std::string expected;          // as Describe gives it
  bool posixly_correct = false;  // run with POSIXLY_CORRECT set, which must change nothing
};

const Case kCases[] = {
    {{}, "run"},
    {{"board"}, "run 'board'"},
    {{"/srv/bbs dir"}, "run '/srv/bbs dir'"},
    {{""}, "run ''"},
    {{"-"}, "run '-'"},
    // Each option, short and long.
    {{"-n"}, "run -n"},
    {{"--dry-run"}, "run -n"},
    {{"-b"}, "run -b"},
    {{"--backup"}, "run -b"},
    {{"-v"}, "run -v"},
    {{"--verbose"}, "run -v"},
    {{"-h"}, "help"},
    {{"--help"}, "help"},
    {{"--version"}, "version"},
    // Clusters and repeats.
    {{"-nv"}, "run -n -v"},
    {{"-bnv", "board"}, "run 'board' -n -b -v"},
    {{"-n", "-n"}, "run -n"},
    {{"-nh"}, "help -n"},
    // Unambiguous prefixes.
    {{"--vers"}, "version"},
    {{"--verb"}, "run -v"},
    {{"--h"}, "help"},
    {{"--dry", "--back"}, "run -n -b"},
    // Options stand anywhere, whatever the environment.
    {{"board", "-n"}, "run 'board' -n"},
    {{"board", "--verbose", "-b"}, "run 'board' -b -v"},
    {{"board", "-n"}, "run 'board' -n", true},
    {{"board", "--help"}, "help 'board'", true},
    // "--" ends the options.
    {{"--"}, "run"},
    {{"--", "-n"}, "run '-n'"},
    {{"-v", "--", "--help"}, "run '--help' -v"},
    {{"board", "--"}, "run 'board'"},
    {{"--", "-"}, "run '-'"},
    {{"--", "a", "-b"}, "run 'a' '-b'"},
    // Any number of directories, in the order given.
    {{"a", "b"}, "run 'a' 'b'"},
    {{"b", "-n", "a", "b"}, "run 'b' 'a' 'b' -n"},
    {{"", "a"}, "run '' 'a'"},
    // The new options, and what each may go with.
    {{"--check"}, "run --check"},
    {{"--check", "-n", "-v", "a", "b"}, "run 'a' 'b' -n -v --check"},
    {{"-o", "-"}, "run -o '-'"},
    {{"-o-"}, "run -o '-'"},
    {{"-vo", "out", "board"}, "run 'board' -v -o 'out'"},
    {{"--output=a b", "board"}, "run 'board' -o 'a b'"},
    {{"--output", "--check"}, "run -o '--check'"},
    {{"--out="}, "run -o ''"},
    {{"-o", "x", "-o", "y"}, "run -o 'y'"},
    // Help and version end the scan where they stand; an earlier error wins.
    {{"--help", "x", "y"}, "help"},
    {{"--version", "--bogus"}, "version"},
    {{"x", "--help", "y"}, "help 'x'"},
    {{"--bogus", "--help"}, "error zarvo-convert: unknown option '--bogus'"},
    {{"a", "b", "--help"}, "help 'a' 'b'"},
    {{"--check", "-b", "--help"}, "help -b --check"},
    // Errors.
    {{"-x"}, "error zarvo-convert: unknown option '-x'"},
    {{"-nxv"}, "error zarvo-convert: unknown option '-x'"},
    {{"-?"}, "error zarvo-convert: unknown option '-?'"},
    {{"--bogus"}, "error zarvo-convert: unknown option '--bogus'"},
    {{"--bogus=1"}, "error zarvo-convert: unknown option '--bogus'"},
    {{"--versions"}, "error zarvo-convert: unknown option '--versions'"},
    {{"---"}, "error zarvo-convert: unknown option '---'"},
    {{"--ver"}, "error zarvo-convert: option '--ver' is ambiguous"},
    {{"--ve=1"}, "error zarvo-convert: option '--ve' is ambiguous"},
    {{"board", "-n", "--ver"}, "error zarvo-convert: option '--ver' is ambiguous", true},
    {{"--help=x"}, "error zarvo-convert: option '--help' takes no argument"},
    {{"--vers=2"}, "error zarvo-convert: option '--vers' takes no argument"},
    {{"--verb=", "x"}, "error zarvo-convert: option '--verb' takes no argument"},
    {{"-n", "--c=x", "-o", "y"}, "error zarvo-convert: option '--c' takes no argument"},
    {{"--dry-run="}, "error zarvo-convert: option '--dry-run' takes no argument"},
    {{"-o"}, "error zarvo-convert: option '-o' needs an argument"},
    {{"-nvo"}, "error zarvo-convert: option '-o' needs an argument"},
    {{"board", "--output"}, "error zarvo-convert: option '--output' needs an argument"},
    {{"--out"}, "error zarvo-convert: option '--out' needs an argument"},
    {{"--check=1"}, "error zarvo-convert: option '--check' takes no argument"},
    // Options that ask for different things, in either order, each named as it was typed
    // without its argument: short, long, shortened, in a cluster, the last time it was given.
    {{"--check", "-b"}, "error zarvo-convert: options '--check' and '-b' cannot be used together"},
    {{"--backup", "--che"}, "error zarvo-convert: options '--che' and '--backup' cannot be used together"},
    {{"-o", "x", "--check"}, "error zarvo-convert: options '--check' and '-o' cannot be used together"},
    {{"--check", "--out=x"}, "error zarvo-convert: options '--check' and '--out' cannot be used together"},
    {{"--c", "--output", "x"}, "error zarvo-convert: options '--c' and '--output' cannot be used together"},
    {{"-bo", "x"}, "error zarvo-convert: options '-o' and '-b' cannot be used together"},
    {{"-box"}, "error zarvo-convert: options '-o' and '-b' cannot be used together"},
    {{"--output=x", "-n"}, "error zarvo-convert: options '--output' and '-n' cannot be used together"},
    {{"-n", "-o", "x"}, "error zarvo-convert: options '-o' and '-n' cannot be used together"},
    {{"-no", "x"}, "error zarvo-convert: options '-o' and '-n' cannot be used together"},
    {{"-vno", "x"}, "error zarvo-convert: options '-o' and '-n' cannot be used together"},
    {{"--dry", "--o", "--output"}, "error zarvo-convert: options '--o' and '--dry' cannot be used together"},
    {{"--dry-run", "-n", "-o", "x"}, "error zarvo-convert: options '-o' and '-n' cannot be used together"},
    {{"-n", "--dry-run", "--output=x"}, "error zarvo-convert: options '--output' and '--dry-run' cannot be used together"},
    {{"-o", "x", "--out", "y", "-b"}, "error zarvo-convert: options '--out' and '-b' cannot be used together"},
    {{"--backup", "-bo-"}, "error zarvo-convert: options '-o' and '-b' cannot be used together"},
    {{"-o", "x", "a", "b", "c"}, "error zarvo-convert: option '-o' takes one directory: more than one given: 'b'"},
    {{"a", "--outp", "x", "b"}, "error zarvo-convert: option '--outp' takes one directory: more than one given: 'b'"},
    {{"-vox", "a", "b"}, "error zarvo-convert: option '-o' takes one directory: more than one given: 'b'"},
    {{"--output=x", "a", "--", "b\x1B[2J'"}, "error zarvo-convert: option '--output' takes one directory: more than one given: 'b\\x1B[2J\\x27'"},
    {{"--\x07\xFF"}, "error zarvo-convert: unknown option '--\\x07\\xFF'"},
};

std::string Quote(const std::vector<const char*>& arguments) {
  std::string text;
  for (const char* argument : arguments) text += std::string(" '") + argument + "'";
  return text;
}

// Every case runs after the one before it, so getopt_long's state left over from one
// parse (a cluster half read, a scan stopped early) would show in the next.
TEST(CommandLineTest, ParsesEachCase) {
  for (const Case& c : kCases) {
    // The program's name is not its argv[0]: messages never take it from there.
    std::vector<const char*> argv = {"/opt/other-name"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    if (c.posixly_correct) setenv("POSIXLY_CORRECT", "1", 1);
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (c.posixly_correct) unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(Describe(line), c.expected)
        << Quote(c.arguments) << (c.posixly_correct ? " with POSIXLY_CORRECT" : "");
  }
}

// The look before the parse, for the out-of-memory handler, agrees with the parse on
// every command line of the table that it parses into a run, and is not led astray by
// -o's argument or by what follows "--".
TEST(CommandLineTest, LookBeforeTheParseSeesCheckAsTheParseDoes) {
  for (const Case& c : kCases) {
    if (c.posixly_correct) continue;
    std::vector<const char*> argv = {"zarvo-convert"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const int argc = static_cast<int>(argv.size());
    const CommandLine line = ParseCommandLine(argc, argv.data());
    if (line.action != Action::kRun) continue;
    EXPECT_EQ(LooksLikeCheck(argc, argv.data()), line.request.check) << Quote(c.arguments);
  }
  const std::vector<std::vector<const char*>> lines = {
      {"zarvo-convert", "--c", "d"},         {"zarvo-convert", "--che"},
      {"zarvo-convert", "-o", "--check"},    {"zarvo-convert", "-bo", "--check"},
      {"zarvo-convert", "--out", "--check"}, {"zarvo-convert", "--", "--check"},
      {"zarvo-convert", "-o--check", "d"},   {"zarvo-convert", "-", "--check"}};
  for (const std::vector<const char*>& argv : lines) {
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(LooksLikeCheck(argc, argv.data()), ParseCommandLine(argc, argv.data()).request.check)
        << ::testing::PrintToString(argv);
  }
}

}  // namespace
}  // namespace zarvo
