// The run that writes nothing (-n) and the run that keeps the old file (-b), each
// checked on its transcript, its status and the board folder afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kNothingWritten = "- Dry run: nothing was written.\n";

TEST(DryRunTest, GoesUpToTheSaveAndWritesNothing) {
  struct Case {
    const char* what;
    std::string file;  // Zarvo.Cfg, or none when empty
    std::vector<std::string> arguments;
    long file_size_limit;
    std::string out;  // between the banner and the final empty line
    int status;
  };
  const std::string convert = kChecking + kReading102 + kNothingWritten;
  const Case cases[] = {
      {"a file to convert", Fixture("board-102.cfg"), {"-n"}, -1, convert, 0},
      {"with a backup asked for", Fixture("board-102.cfg"), {"-nb"}, -1, convert, 0},
      {"a full disk is not foreseen", Fixture("board-102.cfg"), {"--dry-run"}, 1000, convert, 0},
      {"no file",
       "",
       {"-n"},
       -1,
       "ERROR: Can't find the configuration file.\n"
       "- Dry run: a run would offer to create a fresh file.\n",
       0},
      {"a current file",
       Fixture("board-20004.expected"),
       {"-n"},
       -1,
       kChecking + "The configuration file is already ok to use in ZARVO 2.00\n",
       0},
      {"an unknown version",
       "9.99\r\n",
       {"-n"},
       -1,
       kChecking + "Unknown version, or version before 1.02. Can't convert!\n",
       0},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    if (!c.file.empty()) WriteFile(board / "Zarvo.Cfg", c.file);
    const Outcome outcome =
        RunProgram(board.path(),
                   {.arguments = c.arguments, .input = "y", .file_size_limit = c.file_size_limit});
    EXPECT_EQ(outcome.out, kBanner + c.out + "\n") << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what;
    if (c.file.empty()) {
      EXPECT_THAT(ListFolder(board.path()), IsEmpty()) << c.what;
    } else {
      EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), c.file) << c.what;
      EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << c.what;
    }
  }
}

// What a real run stops at, a dry run stops at too, with the same status.
TEST(DryRunTest, StopsWhereARealRunStops) {
  {
    ScratchFolder board;
    const std::string file = "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\n4x\r\n";
    WriteFile(board / "Zarvo.Cfg", file);
    const Outcome outcome = RunProgram(board.path(), {.arguments = {"-n"}});
    EXPECT_EQ(outcome.status, 106);
    EXPECT_EQ(outcome.out, kBanner + kChecking + kReading102);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), file);
  }
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  {
    ScratchFolder board;
    chmod(board.path().c_str(), 0777);
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    chmod((board / "Zarvo.Cfg").c_str(), 0444);
    const Outcome outcome = RunProgram(board.path(), {.arguments = {"-n"}, .unprivileged = true});
    EXPECT_EQ(outcome.out, kBanner + kChecking + kReading102 + kCantWrite + "\n");
    EXPECT_EQ(outcome.status, 13);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
  }
}

// The dry run's notes say what would be written.
TEST(DryRunTest, NotesSayWhatWouldBeWritten) {
  ScratchFolder board;
  const std::string file = WithoutCr(Fixture("board-102.cfg"));
  WriteFile(board / "Zarvo.Cfg", file);
  const Outcome outcome = RunProgram(board.path(), {.arguments = {"-n"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.err, HasSubstr("would be written with CR LF"));
  EXPECT_THAT(outcome.err, HasSubstr("area 2: each comma in its name would be written"));
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), file);
}

// With -b the old file itself, not a copy, becomes the .bak beside the file the name
// leads to: over an older backup, as a .bak that is already a link of the file, or
// beside the target of a link.
TEST(BackupTest, KeepsTheOldFileAsItsBakFile) {
  struct Case {
    const char* what;
    void (*make)(const ScratchFolder& board);
    std::vector<std::string> arguments;
    std::string file;  // the file that the name leads to, in the board folder
    std::string old_content;
    std::string new_content;
    // Each folder, from the board folder, and the names it holds afterwards.
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  };
  const Case cases[] = {
      {"the old file",
       [](const ScratchFolder& board) {
         WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
         chmod((board / "Zarvo.Cfg").c_str(), 0640);
       },
       {"-b"},
       "Zarvo.Cfg",
       Fixture("board-102.cfg"),
       Fixture("board-102.expected"),
       {{".", {"Zarvo.Cfg", "Zarvo.Cfg.bak"}}}},
      {"over an older backup, which the next conversion's replaces",
       [](const ScratchFolder& board) {
         WriteFile(board / "Zarvo.Cfg", Fixture("board-20004.cfg"));
         WriteFile(board / "Zarvo.Cfg.bak", Fixture("board-102.cfg"));
       },
       {"--backup"},
       "Zarvo.Cfg",
       Fixture("board-20004.cfg"),
       Fixture("board-20004.expected"),
       {{".", {"Zarvo.Cfg", "Zarvo.Cfg.bak"}}}},
      {"a .bak that is already a link of the file stays so",
       [](const ScratchFolder& board) {
         WriteFile(board / "ZARVO.CFG", Fixture("board-102.cfg"));
         ASSERT_EQ(link((board / "ZARVO.CFG").c_str(), (board / "ZARVO.CFG.bak").c_str()), 0);
       },
       {"-b"},
       "ZARVO.CFG",
       Fixture("board-102.cfg"),
       Fixture("board-102.expected"),
       {{".", {"ZARVO.CFG", "ZARVO.CFG.bak"}}}},
      {"a linked file is backed up beside its target",
       [](const ScratchFolder& board) {
         mkdir((board / "shared").c_str(), 0755);
         WriteFile(board / "shared/board.cfg", Fixture("board-102.cfg"));
         ASSERT_EQ(symlink("shared/board.cfg", (board / "Zarvo.Cfg").c_str()), 0);
       },
       {"-b"},
       "shared/board.cfg",
       Fixture("board-102.cfg"),
       Fixture("board-102.expected"),
       {{".", {"Zarvo.Cfg", "shared"}}, {"shared", {"board.cfg", "board.cfg.bak"}}}},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    c.make(board);
    const ino_t old_file = StatusOf(board / c.file).st_ino;
    const Outcome outcome = RunProgram(board.path(), {.arguments = c.arguments});
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_EQ(ReadFile(board / c.file), c.new_content) << c.what;
    EXPECT_EQ(ReadFile(board / c.file + ".bak"), c.old_content) << c.what;
    EXPECT_EQ(StatusOf(board / c.file + ".bak").st_ino, old_file) << c.what;
    for (const auto& [folder, names] : c.folders) {
      EXPECT_EQ(ListFolder(board / folder), names) << c.what << ": " << folder;
    }
  }
}

// A backup that cannot be made stops the run before anything is replaced.
TEST(BackupTest, BackupThatCannotBeMadeReplacesNothing) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  mkdir((board / "Zarvo.Cfg.bak").c_str(), 0755);
  WriteFile(board / "Zarvo.Cfg.bak/kept", "x");
  const Outcome outcome = RunProgram(board.path(), {.arguments = {"-b"}});
  EXPECT_THAT(outcome.out, HasSubstr(kCantWrite));
  EXPECT_THAT(outcome.err, HasSubstr("Zarvo.Cfg: "));
  EXPECT_EQ(outcome.status, 21);  // EISDIR
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
  EXPECT_THAT(ListFolder(board / "Zarvo.Cfg.bak"), ElementsAre("kept"));
}

TEST(BackupTest, FreshFileHasNoBackup) {
  ScratchFolder board;
  ASSERT_EQ(RunProgram(board.path(), {.arguments = {"-b"}, .input = "y"}).status, 0);
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

}  // namespace
}  // namespace zarvo::testing
