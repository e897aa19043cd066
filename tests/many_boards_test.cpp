// What an operator with many boards meets when a script runs the program over them: a
// board left as it is for its version is said on standard error too, where a transcript
// sent elsewhere does not hide it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace zarvo::testing {
namespace {

const std::string kUnknown =
    kChecking + "Unknown version, or version before 1.02. Can't convert!\n";

// The line on standard error for a file at `path` whose first line is `version`, both
// as the line shows them.
std::string LeftAsItIs(const std::string& path, const std::string& version) {
  return "zarvo-convert: " + path + ": its version " + version +
         " is not one this program converts; the file is left as it is\n";
}

// Under `top`, the board folder `name` with `content` as its Zarvo.Cfg.
void MakeBoard(const ScratchFolder& top, const std::string& name, const std::string& content) {
  ASSERT_EQ(mkdir((top / name).c_str(), 0755), 0) << name;
  WriteFile(top / name + "/Zarvo.Cfg", content);
}

TEST(ManyBoardsTest, FileOfUnknownVersionIsSaidOnStandardError) {
  struct Case {
    const char* what;
    std::string content;  // of the board "b"
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  };
  const std::string old = Fixture("board-20004.cfg");
  const std::string converted =
      kChecking + "- Reading old configuration file. Version: 2.00.04\n" + kSaved;
  const Case cases[] = {
      {"a version after 2.00", "3.10\r\nA\r\n", {"b"}, Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "'3.10'"), 0},
      {"an empty first line", "\r\n2.00\r\n", {"b"}, Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "''"), 0},
      {"an empty file", "", {"./b/"}, Transcript(kUnknown), LeftAsItIs("./b/Zarvo.Cfg", "''"), 0},
      {"a first line that would drive the terminal", "3.1\x1b]0;t\x07'\r\n", {"b"},
       Transcript(kUnknown), LeftAsItIs("b/Zarvo.Cfg", "'3.1\\x1B]0;t\\x07\\x27'"), 0},
      {"a dry run", "1.01\r\n", {"-n", "b"}, Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "'1.01'"), 0},
      {"with --check, whose line says it", "3.10\r\n", {"--check", "b"},
       "b/Zarvo.Cfg: unknown version '3.10', or a version before 1.02; a run could not "
       "convert it\n",
       "", 2},
      {"among several, the one left as it is",
       "3.10\r\n",
       {"a", "b", "c"},
       kBanner + "==> a <==\n" + converted + "\n==> b <==\n" + kUnknown + "\n==> c <==\n" +
           converted + "\n",
       LeftAsItIs("b/Zarvo.Cfg", "'3.10'"),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder top;
    MakeBoard(top, "a", old);
    MakeBoard(top, "b", c.content);
    MakeBoard(top, "c", old);
    const Outcome outcome = RunProgram(top.path(), {.arguments = c.arguments});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), c.content);
  }
}

}  // namespace
}  // namespace zarvo::testing
