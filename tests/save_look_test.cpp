// What the look before the save foresees, against what the save meets: for each board
// whose save must fail at its end, --check, a dry run with -b and a real run with -b
// agree (--check, which takes no -b, on all but the .bak), and none of them makes
// anything in the folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "program_runner.h"
#include "support/named_case.h"
#include "support/scratch_folder.h"

namespace zarvo::testing {
namespace {

bool CanRun(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A board whose save fails at its end, made so by `setup`, a shell command run in its
// folder (chattr, which needs root and a file system with such flags), or by a file
// bind-mounted over the .bak in a mount namespace of each run's own.
struct RefusedBoard {
  const char* name;
  bool file;  // Zarvo.Cfg is there, beside an older Zarvo.Cfg.bak; else the folder is empty
  const char* setup;
  bool mounted_backup;
  const char* about;  // the file the reason is about
  const char* reason;
  int status;
};

void PrintTo(const RefusedBoard& c, std::ostream* out) { *out << c.name; }

class SaveLookTest : public ::testing::TestWithParam<RefusedBoard> {};

TEST_P(SaveLookTest, CheckDryRunAndRunAgree) {
  const RefusedBoard& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "the flags and the mount need root";
  ScratchFolder board;
  ScratchFolder elsewhere;
  if (c.file) {
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
  }
  if (c.mounted_backup) {
    WriteFile(elsewhere / "mounted", "MOUNTED\r\n");
    if (!CanRun("unshare -m true")) GTEST_SKIP() << "no mount namespace can be made here";
  }
  // The program with `arguments`, in a mount namespace of its own for a mounted .bak.
  const auto program = [&](const std::string& arguments) {
    if (!c.mounted_backup) return "\"$ZARVO\" " + arguments;
    return "unshare -m sh -c \"mount --bind " + elsewhere / "mounted" +
           " Zarvo.Cfg.bak && exec \\\"$ZARVO\\\" " + arguments + "\"";
  };
  if (!CanRun("cd '" + board.path() + "' && " + c.setup)) {
    GTEST_SKIP() << "'" << c.setup << "' fails: the scratch folder's file system has no such flag";
  }
  const std::string before = FolderState(board.path());
  const Outcome check = RunShell(board.path(), program("--check"));
  const std::string after_check = FolderState(board.path());
  const Outcome dry_run = RunShell(board.path(), program("-n -b"));
  const std::string after_dry_run = FolderState(board.path());
  const Outcome run = RunShell(board.path(), "printf y | " + program("-b"));
  const std::string after_run = FolderState(board.path());
  CanRun("chattr -R -ia '" + board.path() + "'");

  const std::string reason = std::string("zarvo-convert: ") + c.about + ": " + c.reason + "\n";
  // --check, which takes no -b, says what a run without one would do: the .bak is no
  // matter of its.
  const bool about_backup = std::string(c.about) == "Zarvo.Cfg.bak";
  if (about_backup) {
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(check.out, "Zarvo.Cfg: version 1.02, would be converted\n");
    EXPECT_EQ(check.err, "");
  } else {
    EXPECT_EQ(check.status, 2) << check.err;
    EXPECT_EQ(check.out, c.file ? "Zarvo.Cfg: version 1.02, but a run could not save the new file\n"
                                : ".: no configuration file, and a run could not save a new one\n");
    EXPECT_EQ(check.err, reason);
  }
  const std::string refused =
      c.file ? Transcript(kChecking + kReading102 + kCantWrite)
             : Transcript("ERROR: Can't find the configuration file.\n" + kCantWrite);
  for (const Outcome* outcome : {&dry_run, &run}) {
    EXPECT_EQ(outcome->status, c.status) << outcome->err;
    EXPECT_EQ(outcome->out, refused);
    EXPECT_EQ(outcome->err, reason);
  }
  EXPECT_EQ(after_check, before);
  EXPECT_EQ(after_dry_run, before);
  EXPECT_EQ(after_run, before);
}

INSTANTIATE_TEST_SUITE_P(
    SaveLookTest, SaveLookTest,
    ::testing::Values(RefusedBoard{"ImmutableFile", true, "chattr +i Zarvo.Cfg", false, "Zarvo.Cfg",
                                   "Operation not permitted", 1},
                      RefusedBoard{"AppendOnlyFile", true, "chattr +a Zarvo.Cfg", false,
                                   "Zarvo.Cfg", "Operation not permitted", 1},
                      RefusedBoard{"ImmutableFolder", true, "chattr +i .", false, "Zarvo.Cfg",
                                   "Operation not permitted", 1},
                      RefusedBoard{"AppendOnlyFolder", true, "chattr +a .", false, "Zarvo.Cfg",
                                   "Operation not permitted", 1},
                      RefusedBoard{"ImmutableEmptyFolder", false, "chattr +i .", false, "Zarvo.Cfg",
                                   "Operation not permitted", 1},
                      RefusedBoard{"AppendOnlyEmptyFolder", false, "chattr +a .", false,
                                   "Zarvo.Cfg", "Operation not permitted", 1},
                      RefusedBoard{"ImmutableBackup", true, "chattr +i Zarvo.Cfg.bak", false,
                                   "Zarvo.Cfg.bak", "Operation not permitted", 1},
                      RefusedBoard{"AppendOnlyBackup", true, "chattr +a Zarvo.Cfg.bak", false,
                                   "Zarvo.Cfg.bak", "Operation not permitted", 1},
                      RefusedBoard{"MountedBackup", true, "true", true, "Zarvo.Cfg.bak",
                                   "Device or resource busy", 16}),
    CaseName());

}  // namespace
}  // namespace zarvo::testing
