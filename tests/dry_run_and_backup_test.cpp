// The run that writes nothing (-n) and the run that keeps the old file (-b), each
// checked on its transcript, its status and the board folder afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "support/named_case.h"

namespace zarvo::testing {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string kNothingWritten = "- Dry run: nothing was written.\n";
const std::string kSaving = "- Saving new configuration file.\n";
// The note every conversion of board-102.cfg ends with, and a run's line on a file
// that another run replaced meanwhile.
const std::string kCommaNote =
    "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name was written as a semicolon\n";
const std::string kChanged = "zarvo-convert: Zarvo.Cfg: the file changed during the conversion\n";
const std::string kBoardTaken =
    "zarvo-convert: Zarvo.Cfg: another run is converting this board; try again when it has "
    "ended\n";
const std::string kChangedWhileRead =
    "zarvo-convert: Zarvo.Cfg: the file changed while it was read\n";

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

// What a real run stops at, a dry run stops at too, with the same status: a malformed
// number, and a file that the user may not write.
TEST(DryRunTest, StopsWhereARealRunStops) {
  ScratchFolder board;
  const std::string file = "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\n4x\r\n";
  WriteFile(board / "Zarvo.Cfg", file);
  const Outcome outcome = RunProgram(board.path(), {.arguments = {"-n"}});
  EXPECT_EQ(outcome.status, 106);
  EXPECT_EQ(outcome.out, kBanner + kChecking + kReading102);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), file);
}

TEST(DryRunTest, StopsAtAFileThatCannotBeWritten) {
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
  EXPECT_EQ(outcome.err,
            "zarvo-convert: Zarvo.Cfg: has Unix line ends (LF); it would be written with CR LF\n"
            "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name would be written as a "
            "semicolon\n");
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

// A .bak that a backup cannot take stops the run before anything is made, in a dry run
// too, and the report names the .bak.
struct UntakeableBak {
  const char* name;
  std::vector<std::string> arguments;
  bool sticky;  // the .bak is root's, in root's sticky folder, and nobody runs the program
  int status;
  std::string err;
};

void PrintTo(const UntakeableBak& c, std::ostream* out) { *out << c.name; }

class BakThatCannotBeReplacedTest : public ::testing::TestWithParam<UntakeableBak> {};

TEST_P(BakThatCannotBeReplacedTest, RefusesTheRun) {
  const UntakeableBak& c = GetParam();
  if (c.sticky) {
    if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  }
  {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    if (c.sticky) {
      chmod(board.path().c_str(), 01777);
      ASSERT_EQ(chown((board / "Zarvo.Cfg").c_str(), kNobody, kNobody), 0);
      WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    } else {
      mkdir((board / "Zarvo.Cfg.bak").c_str(), 0755);
      WriteFile(board / "Zarvo.Cfg.bak/kept", "x");
    }
    const Outcome outcome =
        RunProgram(board.path(), {.arguments = c.arguments, .unprivileged = c.sticky});
    EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kCantWrite));
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
    if (c.sticky) {
      EXPECT_EQ(ReadFile(board / "Zarvo.Cfg.bak"), "OLDER\r\n");
    } else {
      EXPECT_THAT(ListFolder(board / "Zarvo.Cfg.bak"), ElementsAre("kept"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BackupTest, BakThatCannotBeReplacedTest,
    ::testing::Values(
        UntakeableBak{
            "ADirectory", {"-b"}, false, 21, "zarvo-convert: Zarvo.Cfg.bak: Is a directory\n"},
        UntakeableBak{"ADirectoryInADryRun",
                      {"-nb"},
                      false,
                      21,
                      "zarvo-convert: Zarvo.Cfg.bak: Is a directory\n"},
        UntakeableBak{"AnotherUsersInAStickyFolder",
                      {"-b"},
                      true,
                      1,
                      "zarvo-convert: Zarvo.Cfg.bak: Operation not permitted\n"}),
    CaseName());

// The owner of a sticky folder may replace any entry in it: a board folder of nobody's,
// sticky, beside a .bak of root's, takes nobody's backup.
TEST(BackupTest, StickyFoldersOwnerReplacesAnotherUsersBak) {
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");  // root's
  ASSERT_EQ(chown(board.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(board.path().c_str(), 01755), 0);
  ASSERT_EQ(chown((board / "Zarvo.Cfg").c_str(), kNobody, kNobody), 0);
  const ino_t old_file = StatusOf(board / "Zarvo.Cfg").st_ino;
  const Outcome outcome = RunProgram(board.path(), {.arguments = {"-b"}, .unprivileged = true});
  EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kSaving + "Done....\n"));
  EXPECT_EQ(outcome.err, kCommaNote);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
  EXPECT_EQ(StatusOf(board / "Zarvo.Cfg.bak").st_ino, old_file);
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
}

bool CanRun(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The configuration's own rename fails after the backup is in place: the older .bak
// must come back.
struct FailingRename {
  const char* name;
  const char* setup;    // a shell command run in the board folder first
  const char* cannot;   // why the case cannot run when `setup` fails
  const char* command;  // how the program is run
  int status;
  const char* reason;
};

void PrintTo(const FailingRename& c, std::ostream* out) { *out << c.name; }

class FailedRenameTest : public ::testing::TestWithParam<FailingRename> {};

TEST_P(FailedRenameTest, LeavesTheOlderBackup) {
  const FailingRename& c = GetParam();
  if (std::string(c.command).find("strace") != std::string::npos) {
    if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  }
  {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    if (!CanRun("cd '" + board.path() + "' && " + c.setup)) GTEST_SKIP() << c.cannot;
    const Outcome outcome = RunShell(board.path(), c.command);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, kBanner + kChecking + kReading102 + kSaving);
    EXPECT_THAT(outcome.err,
                MatchesRegex("Runtime error 00" + std::to_string(c.status) +
                             " at 0002:0006\\.\n"
                             "zarvo-convert: could not rename 'Zarvo\\.Cfg\\.[A-Za-z0-9]{6}' to "
                             "'Zarvo\\.Cfg': " +
                             c.reason + "; 'Zarvo\\.Cfg' is unchanged\n"));
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg.bak"), "OLDER\r\n");
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    BackupTest, FailedRenameTest,
    ::testing::Values(
        FailingRename{"IoError", "true", "",
                      // A sanitized run's leak check gives up under ptrace.
                      "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null "
                      "-e inject=renameat:error=EIO \"$ZARVO\" -b",
                      5,
                      "Input/output error"}),
    CaseName());

// A fault that ends the run just after the rename, before the run knows it is done
// (strace delivers it as the rename returns): the clean-up must not put the older
// backup back, which would remove the one copy of the replaced file.
TEST(BackupTest, FaultJustAfterTheRenameLosesNoFile) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizer handles SIGSEGV itself";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
  const Outcome outcome =
      RunShell(board.path(), "strace -f -o /dev/null -e inject=renameat:signal=SEGV \"$ZARVO\" -b");
  EXPECT_EQ(outcome.status, 128 + SIGSEGV) << outcome.err;
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg.bak"), Fixture("board-102.cfg"));
  const std::vector<std::string> names = ListFolder(board.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(ReadFile(board / names[2]), "OLDER\r\n") << names[2];
}

// What the system calls around the backup's swap can do, each given by strace: a fault
// just as the swap returns (the clean-up must swap back, never remove the older backup),
// an older backup that cannot be removed once the run is done (named as such), and a file
// system without RENAME_NOREPLACE whose fallback cannot remove the fresh name (nothing is
// put in place, and the status says so).
TEST(BackupTest, SystemCallsAroundTheSwap) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime does not run under ptrace";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* inject;
    bool older;  // an older .bak before the run
    std::string input;
    const char* arguments;
    int status;
    std::vector<std::string> left;  // what the folder holds afterwards, "name=first line"
    std::string err;                // with {tmp} for the temporary name
  };
  const Case cases[] = {
      {"a fault as the swap returns", "-e inject=renameat2:signal=ABRT:when=1", true, "", "-b",
       128 + SIGABRT, {"Zarvo.Cfg=1.02", "Zarvo.Cfg.bak=OLDER"}, ""},
      {"an older backup that cannot be removed", "-e inject=unlinkat:error=EIO:when=1", true,
       "", "-b", 0, {"Zarvo.Cfg=2.00", "Zarvo.Cfg.bak=1.02", "{tmp}=OLDER"},
       "zarvo-convert: could not remove the older backup '{tmp}': Input/output error\n" +
           kCommaNote},
      {"no RENAME_NOREPLACE, and the fresh name cannot be removed",
       "-e inject=renameat2:error=EINVAL:when=1 -e inject=unlinkat:error=EIO:when=1", false,
       "y", "", 5, {}, ""},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    if (c.input.empty()) WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    if (c.older) WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    const std::string feed = c.input.empty() ? "" : "printf " + c.input + " | ";
    const Outcome outcome = RunShell(board.path(), feed + "strace -f -o /dev/null " + c.inject +
                                                       " \"$ZARVO\" " + c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.err;
    std::vector<std::string> left;
    std::string tmp;
    for (const std::string& name : ListFolder(board.path())) {
      const std::string content = ReadFile(board / name);
      const bool temporary = name.size() == std::string("Zarvo.Cfg.bak.").size() + 6;
      if (temporary) tmp = name;
      left.push_back((temporary ? "{tmp}" : name) + "=" + content.substr(0, content.find('\r')));
    }
    EXPECT_THAT(left, ::testing::UnorderedElementsAreArray(c.left)) << c.what;
    if (!c.err.empty()) {
      std::string err = c.err;
      err.replace(err.find("{tmp}"), 5, tmp);
      EXPECT_EQ(outcome.err, err) << c.what;
    }
  }
}

// Two runs with -b at once: neither may leave a name behind, and each status tells what
// it did: 0, or 75 for the one that found the board taken or the file replaced.
TEST(BackupTest, TwoRunsAtOnceLeaveNoStray) {
  for (int trial = 0; trial < 40; ++trial) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    Outcome first;
    Outcome second;
    std::thread other([&] { second = RunProgram(board.path(), {.arguments = {"-b"}}); });
    first = RunProgram(board.path(), {.arguments = {"-b"}});
    other.join();
    // Each run converted the file, found it converted already, found the other run
    // converting it (status 75), or found it changed by the other run (75 too): as it
    // opened it, or, when it found the file before the other run's rename and took its
    // turn after the other run had ended, before its new file was begun or at the last
    // look before the rename.
    const std::string converted = Transcript(kChecking + kReading102 + kSaving + "Done....\n");
    const std::string current =
        Transcript(kChecking + "The configuration file is already ok to use in ZARVO 2.00\n");
    const std::vector<std::pair<std::string, std::string>> changed = {
        {Transcript(kCantRead),
         "zarvo-convert: Zarvo.Cfg: the file was moved while it was opened\n"},
        {Transcript(""), kBoardTaken},
        {Transcript(kChecking + kCantRead), kChangedWhileRead},
        {Transcript(kChecking + kReading102 + kCantWrite), kChanged},
        {Transcript(kChecking + kReading102 + kSaving + kCantWrite), kChanged},
    };
    for (const Outcome* outcome : {&first, &second}) {
      if (outcome->status == 75) {
        EXPECT_THAT(changed, Contains(std::pair(outcome->out, outcome->err)));
      } else {
        EXPECT_EQ(outcome->status, 0);
        EXPECT_THAT(outcome->out, AnyOf(converted, current));
        EXPECT_EQ(outcome->err, outcome->out == converted ? kCommaNote : "");
      }
    }
    EXPECT_THAT(std::vector<int>({first.status, second.status}), Contains(0));
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg.bak"), Fixture("board-102.cfg"));
    ASSERT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"))
        << "trial " << trial;
  }
}

// In a chroot or a mount namespace without /proc, the backup's link is made all the same:
// directly as root, by name (checked) otherwise.
struct RunWithoutProc {
  const char* name;
  bool as_nobody;
};

void PrintTo(const RunWithoutProc& c, std::ostream* out) { *out << c.name; }

class WithoutProcTest : public ::testing::TestWithParam<RunWithoutProc> {};

TEST_P(WithoutProcTest, BackupIsMade) {
  const bool as_nobody = GetParam().as_nobody;
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizer's runtime needs /proc";
  if (!CanRun("unshare -m sh -c 'mount -t tmpfs none /proc'")) {
    GTEST_SKIP() << "needs root, for a mount namespace with a tmpfs over /proc";
  }
  if (as_nobody) {
    if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  }
  ScratchFolder bin;
  chmod(bin.path().c_str(), 0755);
  const std::string binary = bin / "zarvo-convert";
  WriteFile(binary, ReadFile(ProgramBinary()));
  chmod(binary.c_str(), 0755);
  {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    const ino_t old_file = StatusOf(board / "Zarvo.Cfg").st_ino;
    if (as_nobody) {
      ASSERT_EQ(chown(board.path().c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown((board / "Zarvo.Cfg").c_str(), kNobody, kNobody), 0);
    }
    const std::string user =
        as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const Outcome outcome =
        RunShell(board.path(),
                 "unshare -m sh -c \"mount -t tmpfs none /proc && exec " + user + binary + " -b\"");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, kCommaNote);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
    EXPECT_EQ(StatusOf(board / "Zarvo.Cfg.bak").st_ino, old_file) << "the old file itself";
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
  }
}

// A file system over /proc that is not procfs (a tmpfs, say) may hold a planted
// self/fd/N: it is never opened. The board's file is opened by its name again, checked
// to be the file that was looked at, and converted.
TEST(ProcTest, PlantedDescriptorsAreNeverRead) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizer's runtime needs /proc";
  if (!CanRun("unshare -m sh -c 'mount -t tmpfs none /proc'")) {
    GTEST_SKIP() << "needs root, for a mount namespace with a tmpfs over /proc";
  }
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  const std::string plant =
      "mkdir -p /proc/self/fd && for n in \\$(seq 0 63); do "
      "printf '2.00\\r\\nplanted\\r\\n' >/proc/self/fd/\\$n; done";
  const Outcome outcome = RunShell(
      board.path(), "unshare -m sh -c \"mount -t tmpfs none /proc && " + plant +
                        " && exec \\\"$ZARVO\\\"\"");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
}

INSTANTIATE_TEST_SUITE_P(BackupTest, WithoutProcTest,
                         ::testing::Values(RunWithoutProc{"AsRoot", false},
                                           RunWithoutProc{"AsNobody", true}),
                         CaseName());

// A file at its file system's link limit (EMLINK), or on a union file system that links
// nothing across its branches (EXDEV), each given here by strace, takes no link for its
// backup: the backup is a copy, as where there are no hard links.
TEST(BackupTest, FileThatTakesNoLinkIsBackedUpByACopy) {
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  for (const std::string error : {"EMLINK", "EXDEV"}) {
    SCOPED_TRACE(error);
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    chmod((board / "Zarvo.Cfg").c_str(), 0640);
    const ino_t old_file = StatusOf(board / "Zarvo.Cfg").st_ino;
    // A sanitized run's leak check gives up under ptrace.
    const Outcome outcome = RunShell(board.path(),
                                     "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null "
                                     "-e inject=linkat:error=" +
                                         error + " \"$ZARVO\" -b");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, kCommaNote);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg.bak"), Fixture("board-102.cfg"));
    EXPECT_NE(StatusOf(board / "Zarvo.Cfg.bak").st_ino, old_file) << "a copy, not a link";
    EXPECT_EQ(StatusOf(board / "Zarvo.Cfg.bak").st_mode & 07777, 0640u);
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
  }
}

// The extended attributes the old file carried are the new file's too, but for those that
// describe the old bytes (security.ima); trusted.* only root can set and see.
struct Attributes {
  const char* name;
  bool root;  // trusted.* and security.ima beside user.*
};

void PrintTo(const Attributes& c, std::ostream* out) { *out << c.name; }

class AttributesTest : public ::testing::TestWithParam<Attributes> {};

TEST_P(AttributesTest, CarriedOverToTheNewFile) {
  const bool root = GetParam().root;
  if (root && geteuid() != 0) GTEST_SKIP() << "needs root to set trusted.* and security.*";
  ScratchFolder board;
  const std::string config = board / "Zarvo.Cfg";
  WriteFile(config, Fixture("board-102.cfg"));
  if (setxattr(config.c_str(), "user.board", "7", 1, 0) != 0) {
    GTEST_SKIP() << "needs a file system with user extended attributes";
  }
  if (root) {
    ASSERT_EQ(setxattr(config.c_str(), "trusted.board", "8", 1, 0), 0);
    ASSERT_EQ(setxattr(config.c_str(), "security.ima", "9", 1, 0), 0);
  }
  const Outcome outcome = RunProgram(board.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, kCommaNote);
  EXPECT_EQ(ReadFile(config), Fixture("board-102.expected"));
  char value[4] = {};
  EXPECT_EQ(getxattr(config.c_str(), "user.board", value, sizeof value), 1);
  EXPECT_EQ(value[0], '7');
  if (root) {
    EXPECT_EQ(getxattr(config.c_str(), "trusted.board", value, sizeof value), 1);
    EXPECT_EQ(value[0], '8');
    EXPECT_LT(getxattr(config.c_str(), "security.ima", value, sizeof value), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(AttributesTest, AttributesTest,
                         ::testing::Values(Attributes{"UserOnes", false},
                                           Attributes{"TrustedAndSecurityOnes", true}),
                         CaseName());

// An answer that cannot be read (standard input a directory here) is no "no": the run
// fails with the report, and creates nothing.
TEST(CreationTest, AnswerThatCannotBeReadFailsTheRun) {
  ScratchFolder board;
  const Outcome outcome = RunShell(board.path(), "\"$ZARVO\" < .");
  EXPECT_EQ(outcome.status, EISDIR);
  EXPECT_EQ(outcome.out, kBanner +
                             "ERROR: Can't find the configuration file.\n"
                             "Create an empty configuration file? [Y/N]\n");
  EXPECT_EQ(outcome.err,
            "Runtime error 021 at 0003:0002.\n"
            "zarvo-convert: could not read the answer from standard input: Is a directory; "
            "'Zarvo.Cfg' was not created\n");
  EXPECT_THAT(ListFolder(board.path()), IsEmpty());
}

TEST(BackupTest, FreshFileHasNoBackup) {
  ScratchFolder board;
  ASSERT_EQ(RunProgram(board.path(), {.arguments = {"-b"}, .input = "y"}).status, 0);
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

}  // namespace
}  // namespace zarvo::testing
