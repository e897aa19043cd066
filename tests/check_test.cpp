// --check: one line for each directory on standard output, the status of diff and cmp,
// and nothing written, whatever the directory holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"

namespace zarvo::testing {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

constexpr bool kSanitized = ZARVO_SANITIZED;
const std::string k102 = Fixture("board-102.cfg");
// A 1.02 file whose eighth line, the first area's kind, is no number.
const std::string kMalformed = "1.02\r\nA\r\nB\r\n2\r\n201/318\r\n1200\r\n0\r\nx3\r\n";

struct Case {
  const char* what;
  // Puts what the case needs into the folder `top`, which holds an empty "board".
  std::function<void(const ScratchFolder& top)> setup;
  std::string out;
  std::string err;
  int status;
  std::string directory = "board";  // the argument; the run is in `top`
};

void BoardFile(const ScratchFolder& top, const std::string& content,
               const std::string& name = "Zarvo.Cfg") {
  WriteFile(top / "board/" + name, content);
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a 1.02 file", [](auto& top) { BoardFile(top, k102); },
       "board/Zarvo.Cfg: version 1.02, would be converted\n", "", 1},
      {"a 2.00.0x file", [](auto& top) { BoardFile(top, Fixture("board-2000x.cfg")); },
       "board/Zarvo.Cfg: version 2.00.03, would be converted\n", "", 1},
      {"a 2.00.04 file", [](auto& top) { BoardFile(top, Fixture("board-20004.cfg")); },
       "board/Zarvo.Cfg: version 2.00.04, would be converted\n", "", 1},
      {"a 1.02 file with Unix line ends", [](auto& top) { BoardFile(top, WithoutCr(k102)); },
       "board/Zarvo.Cfg: version 1.02, would be converted\n", "", 1},
      {"a 2.00 file", [](auto& top) { BoardFile(top, Fixture("board-102.expected")); },
       "board/Zarvo.Cfg: already in the 2.00 layout\n", "", 0},
      {"a 2.00 file with Unix line ends",
       [](auto& top) { BoardFile(top, WithoutCr(Fixture("board-102.expected"))); },
       "board/Zarvo.Cfg: in the 2.00 layout with Unix line ends (LF), would be rewritten with "
       "CR LF\n",
       "", 1},
      {"another case of the name", [](auto& top) { BoardFile(top, k102, "ZARVO.CFG"); },
       "board/ZARVO.CFG: version 1.02, would be converted\n", "", 1},
      {"a link, named as the link",
       [](auto& top) {
         ASSERT_EQ(mkdir((top / "elsewhere").c_str(), 0755), 0);
         WriteFile(top / "elsewhere/Zarvo.Cfg", k102);
         ASSERT_EQ(symlink("../elsewhere/Zarvo.Cfg", (top / "board/Zarvo.Cfg").c_str()), 0);
       },
       "board/Zarvo.Cfg: version 1.02, would be converted\n", "", 1},
      {"no file", [](auto&) {},
       "board: no configuration file, a run would offer to create one\n", "", 1},
      {"no file, no directory given", [](auto&) {},
       ".: no configuration file, a run would offer to create one\n", "", 1, ""},
      {"an unknown version", [](auto& top) { BoardFile(top, "3.1\r\nA\r\n"); },
       "board/Zarvo.Cfg: unknown version '3.1', or a version before 1.02; a run could not "
       "convert it\n",
       "", 2},
      {"an empty file", [](auto& top) { BoardFile(top, ""); },
       "board/Zarvo.Cfg: unknown version '', or a version before 1.02; a run could not "
       "convert it\n",
       "", 2},
      {"a malformed number", [](auto& top) { BoardFile(top, kMalformed); },
       "board/Zarvo.Cfg:8: 'x3' is not a number; a run could not convert it\n",
       "Runtime error 106 at 0001:0002.\n"
       "zarvo-convert: board/Zarvo.Cfg:8: 'x3' is not a number; 'board/Zarvo.Cfg' is "
       "unchanged\n",
       2},
      {"a directory of that name",
       [](auto& top) { ASSERT_EQ(mkdir((top / "board/Zarvo.Cfg").c_str(), 0755), 0); },
       "board/Zarvo.Cfg: not a regular file; a run could not convert it\n",
       "zarvo-convert: board/Zarvo.Cfg: Is a directory\n", 2},
      {"a FIFO of that name",
       [](auto& top) { ASSERT_EQ(mkfifo((top / "board/Zarvo.Cfg").c_str(), 0644), 0); },
       "board/Zarvo.Cfg: not a regular file; a run could not convert it\n",
       "zarvo-convert: board/Zarvo.Cfg: not a regular file\n", 2},
      {"a dangling link",
       [](auto& top) { ASSERT_EQ(symlink("gone", (top / "board/Zarvo.Cfg").c_str()), 0); },
       "board/Zarvo.Cfg: cannot be read; a run could not convert it\n",
       "zarvo-convert: board/Zarvo.Cfg: No such file or directory\n", 2},
      {"a directory that is not there", [](auto&) {},
       "nowhere: the directory cannot be entered\n",
       "zarvo-convert: cannot enter 'nowhere': No such file or directory\n", 2, "nowhere"},
  };
  return cases;
}

// Each case alone, with and without -n, which changes nothing; the folder is left as it
// was, to the times of every entry.
TEST(CheckTest, SaysInOneLineWhatARunWouldDo) {
  for (const Case& c : Cases()) {
    for (const bool dry_run : {false, true}) {
      ScratchFolder top;
      ASSERT_EQ(mkdir((top / "board").c_str(), 0755), 0);
      c.setup(top);
      const std::string before = FolderState(top.path());
      std::vector<std::string> arguments = {"--check"};
      if (dry_run) arguments.push_back("-n");
      std::string run_in = top.path();
      if (c.directory.empty()) {
        run_in = top / "board";
      } else {
        arguments.push_back(c.directory);
      }
      const Outcome outcome = RunProgram(run_in, {.arguments = arguments, .input = "y"});
      const std::string what = std::string(c.what) + (dry_run ? ", with -n" : "");
      EXPECT_EQ(outcome.out, c.out) << what;
      EXPECT_EQ(outcome.err, c.err) << what;
      EXPECT_EQ(outcome.status, c.status) << what;
      EXPECT_EQ(FolderState(top.path()), before) << what;
    }
  }
}

// The checks that need another user: a file this one cannot read, and a save that a run
// would be refused (an owner that cannot be kept, a directory it cannot write).
TEST(CheckTest, MakesTheChecksOfADryRun) {
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  struct Unprivileged {
    const char* what;
    mode_t file_mode;
    mode_t board_mode;
    bool owned_by_nobody;
    std::string out;
    std::string err;
  };
  const Unprivileged cases[] = {
      {"a file it cannot read", 0600, 0777, false,
       "board/Zarvo.Cfg: cannot be read; a run could not convert it\n",
       "zarvo-convert: board/Zarvo.Cfg: Permission denied\n"},
      {"another user's file", 0666, 0777, false,
       "board/Zarvo.Cfg: version 1.02, but a run could not save the new file\n",
       "zarvo-convert: board/Zarvo.Cfg: its owner, 'root' (user 0), cannot be kept; run the "
       "program as that user or as root\n"},
      {"a directory it cannot write", 0644, 0755, true,
       "board/Zarvo.Cfg: version 1.02, but a run could not save the new file\n",
       "zarvo-convert: board/Zarvo.Cfg: Permission denied\n"},
  };
  for (const Unprivileged& c : cases) {
    ScratchFolder top;
    ASSERT_EQ(mkdir((top / "board").c_str(), 0755), 0);
    BoardFile(top, k102);
    ASSERT_EQ(chmod((top / "board/Zarvo.Cfg").c_str(), c.file_mode), 0);
    if (c.owned_by_nobody) {
      ASSERT_EQ(chown((top / "board/Zarvo.Cfg").c_str(), kNobody, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(chmod((top / "board").c_str(), c.board_mode), 0);
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string before = FolderState(top.path());
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"--check", "board"}, .unprivileged = true});
    EXPECT_EQ(outcome.out, c.out) << c.what;
    EXPECT_EQ(outcome.err, c.err) << c.what;
    EXPECT_EQ(outcome.status, 2) << c.what;
    EXPECT_EQ(FolderState(top.path()), before) << c.what;
  }
}

// The notes and the loss list of a dry run go to standard error only with -v; -n does
// not bring them.
TEST(CheckTest, NotesAndLossesOnlyWithVerbose) {
  ScratchFolder board;
  // The operator's name is cut to its field; area 2's comma becomes a semicolon.
  std::string content = k102;
  content.replace(content.find("Anna Lindqvist"), 14, std::string(300, 'n'));
  WriteFile(board / "Zarvo.Cfg", content);
  const std::string line = "Zarvo.Cfg: version 1.02, would be converted\n";
  for (const std::vector<std::string>& quiet :
       {std::vector<std::string>{"--check"}, {"--check", "-n"}}) {
    const Outcome outcome = RunProgram(board.path(), {.arguments = quiet});
    EXPECT_EQ(outcome.out, line);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
  }
  const Outcome verbose = RunProgram(board.path(), {.arguments = {"--check", "-v"}});
  EXPECT_EQ(verbose.out, line);
  EXPECT_EQ(verbose.err,
            "zarvo-convert: Zarvo.Cfg:2: the operator's name is 300 characters long; the first "
            "255 are kept\n"
            "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name would be written as a "
            "semicolon\n");
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), content);
}

// A line that cannot be written is a check that could not tell: 2, and the report, also
// for the line of a directory that cannot be entered, alone or among others.
TEST(CheckTest, StandardOutputThatCannotTakeTheLine) {
  const std::string lost =
      "Runtime error 028 at 0003:0001.\n"
      "zarvo-convert: could not write the transcript to standard output: No space left on "
      "device; no configuration file was changed\n";
  const std::string cannot_enter =
      "zarvo-convert: cannot enter 'missing': No such file or directory\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--check"}, lost},
      {{"--check", "missing"}, cannot_enter + lost},
      // The first line lost ends the whole run: one report, and "." is never looked at.
      {{"--check", "missing", "."}, cannot_enter + lost},
  };
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.expected"));
  for (const auto& [arguments, err] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Outcome outcome =
        RunProgram(board.path(), {.arguments = arguments, .console = Console::kFull});
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.status, 2);
  }
}

// Running out of memory anywhere in a check gives 2, as a file that could not be looked
// at, with the report, also while the command line is read; once the file is known, the
// report is followed by the check's line for it.
TEST(CheckTest, OutOfMemoryIsACheckThatCouldNotLook) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers bring their own allocator";
  const std::string preload = std::string("LD_PRELOAD=") + ZARVO_FAILING_ALLOCATOR;
  ScratchFolder top;
  ASSERT_EQ(mkdir((top / "b").c_str(), 0755), 0);
  WriteFile(top / "b/Zarvo.Cfg", k102);
  ScratchFolder counts;
  // In the board's folder, and from above it with the directory named, as its lines name
  // the file.
  for (const std::pair<std::string, std::string>& run_in :
       {std::pair<std::string, std::string>{top / "b", ""}, {top.path(), "b"}}) {
    const std::string& folder = run_in.first;
    const std::string& directory = run_in.second;
    const std::string path = directory.empty() ? "Zarvo.Cfg" : directory + "/Zarvo.Cfg";
    std::vector<std::string> arguments = {"--check"};
    if (!directory.empty()) arguments.push_back(directory);
    const auto allocations = [&](const std::vector<std::string>& asked) {
      const std::string file = counts / "n";
      RunProgram(folder,
                 {.arguments = asked, .environment = {preload, "ZARVO_COUNT_ALLOCATIONS=" + file}});
      return std::atol(ReadFile(file).c_str());
    };
    // --version ends the run right after the command line is read, and writes a fixed
    // text.
    const long parsing = allocations({"--check", "--version"});
    const long count = allocations(arguments);
    ASSERT_GT(count, parsing);
    ASSERT_GT(parsing, 0);
    bool check_line_seen = false;
    for (long from = 1; from <= count; ++from) {
      const Outcome outcome = RunProgram(
          folder, {.arguments = arguments,
                   .environment = {preload, "ZARVO_FAIL_ALLOCATION_FROM=" + std::to_string(from)}});
      const std::string at =
          path + ", failing from allocation " + std::to_string(from) + ": " + outcome.err;
      if (outcome.status == 1) {
        EXPECT_GT(from, parsing) << at;
        EXPECT_EQ(outcome.out, path + ": version 1.02, would be converted\n") << at;
        continue;
      }
      EXPECT_EQ(outcome.status, 2) << at;
      EXPECT_THAT(outcome.err, AnyOf(HasSubstr("Runtime error 012 at 0004:0001.\n"),
                                     HasSubstr(": Cannot allocate memory\n")))
          << at;
      EXPECT_THAT(outcome.out, AnyOf("", path + ": cannot be read; a run could not convert it\n"))
          << at;
      if (from <= parsing) {
        EXPECT_EQ(outcome.out, "") << at;
      }
      if (!outcome.out.empty()) check_line_seen = true;
    }
    EXPECT_TRUE(check_line_seen) << path;
  }
  EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), k102);
  EXPECT_THAT(ListFolder(top / "b"), ::testing::ElementsAre("Zarvo.Cfg"));
}

}  // namespace
}  // namespace zarvo::testing
