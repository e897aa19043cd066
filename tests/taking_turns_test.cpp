// Runs on one board at once, in an order that the test forces: one run is held by a stop
// at a chosen system call in the middle of its backup, its turn taken, while others start
// and end; then it is let go. Never timed: the test waits for the held run's state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "program_runner.h"
#include "support/named_case.h"
#include "support/processes.h"
#include "support/scratch_folder.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kConverted =
    Transcript(kChecking + kReading102 + "- Saving new configuration file.\nDone....\n");
const std::string kBoardTaken =
    "zarvo-convert: Zarvo.Cfg: another run is converting this board; try again when it has "
    "ended\n";

// The id of the program (not the shell or the tracer that runs it) working in `folder`,
// or -1.
pid_t ProgramIn(const std::string& folder) { return ProcessWorkingIn(folder, ProgramBinary()); }

// True when `pid` is stopped by its tracer right after the system call `call`.
bool StoppedAfter(pid_t pid, long call) {
  if (StateOf(pid) != 't' && StateOf(pid) != 'T') return false;
  const std::string now = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  return now.starts_with(std::to_string(call) + " ");
}

// The file system without hard links (tests/support/no_link_fs.cpp) over a scratch folder
// while the object lives, as many FUSE file systems are; `Cannot()` says why it could not
// be mounted.
class NoLinkMount {
 public:
  NoLinkMount() {
    const std::string program = ZARVO_NO_LINK_FS;
    if (program.empty()) {
      why_ = "built without libfuse3, which the FUSE file system needs";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "no /dev/fuse that this user may open";
      return;
    }
    daemon_ = fork();
    if (daemon_ == 0) {
      execl(program.c_str(), program.c_str(), backing_.path().c_str(), mount_.path().c_str(),
            nullptr);
      _exit(127);
    }
    int status = 0;
    WaitUntil([&] { return Mounted() || waitpid(daemon_, &status, WNOHANG) == daemon_; });
    if (!Mounted()) {
      why_ = "the FUSE file system could not be mounted here";
      daemon_ = -1;
    }
  }
  ~NoLinkMount() {
    if (daemon_ <= 0) return;
    if (umount2(mount_.path().c_str(), 0) != 0) {
      // A fortified build warns at a result left unused, which (void) does not silence.
      [[maybe_unused]] const int unmounted =
          std::system(("fusermount3 -u '" + mount_.path() + "' >/dev/null 2>&1").c_str());
    }
    int status = 0;
    waitpid(daemon_, &status, 0);
  }
  NoLinkMount(const NoLinkMount&) = delete;
  NoLinkMount& operator=(const NoLinkMount&) = delete;

  const std::string& Cannot() const { return why_; }
  std::string operator/(const std::string& name) const { return mount_ / name; }

 private:
  bool Mounted() const {
    constexpr long kFuseMagic = 0x65735546;
    struct statfs info {};
    return statfs(mount_.path().c_str(), &info) == 0 && info.f_type == kFuseMagic;
  }

  ScratchFolder backing_;
  ScratchFolder mount_;
  pid_t daemon_ = -1;
  std::string why_;
};

// The board as a held run leaves it: which call it is held after (strace delivers the
// stop as that call returns), and which names the folder then holds beside the file.
struct HeldRun {
  const char* name;
  bool links;         // the file system takes hard links; strace refuses them otherwise
  bool fuse;          // on the FUSE file system without hard links
  bool older_backup;  // an older Zarvo.Cfg.bak is there
  const char* stop_after;
  long call;
  const char* when;   // strace's when= for the stop: which call of its kind it follows
  bool rename_fails;  // the held run's rename then fails with EIO
};

void PrintTo(const HeldRun& c, std::ostream* out) { *out << c.name; }

class TakingTurnsTest : public ::testing::TestWithParam<HeldRun> {};

// While one -b run holds the board, in the middle of its backup, another -b run makes
// nothing and ends with 75; a check and a dry run, which write nothing, go on as they
// would. Let go, the held run ends as it would alone: the old file that it converted is
// the .bak, or, where its rename fails, every file is as it was.
TEST_P(TakingTurnsTest, AnotherRunWaitsItsTurn) {
  const HeldRun& c = GetParam();
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder scratch;
  std::optional<NoLinkMount> fuse;
  if (c.fuse) {
    fuse.emplace();
    if (!fuse->Cannot().empty()) GTEST_SKIP() << fuse->Cannot();
  }
  const std::string board = c.fuse ? *fuse / "board" : scratch.path();
  if (c.fuse) {
    ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
  }
  WriteFile(board + "/Zarvo.Cfg", Fixture("board-102.cfg"));
  if (c.older_backup) WriteFile(board + "/Zarvo.Cfg.bak", "OLDER\r\n");
  // A sanitized run's leak check gives up under ptrace.
  std::string trace = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null ";
  if (!c.links && !c.fuse) trace += "-e inject=linkat:error=EPERM ";
  std::string held = trace + "-e inject=" + c.stop_after + ":signal=STOP" + c.when + " ";
  if (c.rename_fails) held += "-e inject=renameat:error=EIO ";
  Outcome first;
  std::thread run([&] { first = RunShell(board, held + "\"$ZARVO\" -b"); });
  pid_t program = -1;
  const bool stopped = WaitUntil([&] {
    program = ProgramIn(board);
    return program > 0 && StoppedAfter(program, c.call);
  });
  EXPECT_TRUE(stopped) << "the run was never held after " << c.stop_after;
  Outcome second;
  Outcome check;
  Outcome dry_run;
  if (stopped) {
    second = RunShell(board, trace + "\"$ZARVO\" -b");
    check = RunShell(board, "\"$ZARVO\" --check");
    dry_run = RunShell(board, "\"$ZARVO\" -n -b");
  }
  if (program > 0) kill(program, SIGCONT);
  run.join();
  EXPECT_EQ(second.status, 75) << second.err;
  EXPECT_EQ(second.out, Transcript(""));
  EXPECT_EQ(second.err, kBoardTaken);
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.out, "Zarvo.Cfg: version 1.02, would be converted\n");
  EXPECT_EQ(dry_run.status, 0) << dry_run.err;
  EXPECT_THAT(dry_run.out, HasSubstr("- Dry run: nothing was written.\n"));
  if (c.rename_fails) {
    EXPECT_EQ(first.status, 5) << first.err;
    EXPECT_THAT(first.err, HasSubstr("Input/output error; 'Zarvo.Cfg' is unchanged\n"));
    EXPECT_EQ(ReadFile(board + "/Zarvo.Cfg"), Fixture("board-102.cfg"));
    EXPECT_EQ(ReadFile(board + "/Zarvo.Cfg.bak"), "OLDER\r\n");
  } else {
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, kConverted);
    EXPECT_EQ(ReadFile(board + "/Zarvo.Cfg"), Fixture("board-102.expected"));
    EXPECT_EQ(ReadFile(board + "/Zarvo.Cfg.bak"), Fixture("board-102.cfg"));
  }
  EXPECT_THAT(ListFolder(board), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
}

// Held after the swap that puts its backup in place, right before its rename; or, for a
// first backup where there are no links, after the sync of the copy made under the .bak
// name (the second sync: the new file's comes first).
INSTANTIATE_TEST_SUITE_P(
    TakingTurnsTest, TakingTurnsTest,
    ::testing::Values(
        HeldRun{"Links", true, false, true, "renameat2", SYS_renameat2, ":when=1", false},
        HeldRun{"NoLinks", false, false, true, "renameat2", SYS_renameat2, ":when=1", false},
        HeldRun{"NoLinksFirstBackup", false, false, false, "fsync", SYS_fsync, ":when=2", false},
        HeldRun{"LinksRenameFails", true, false, true, "renameat2", SYS_renameat2, ":when=1", true},
        HeldRun{"NoLinksRenameFails", false, false, true, "renameat2", SYS_renameat2, ":when=1",
                true},
        HeldRun{"Fuse", false, true, true, "renameat2", SYS_renameat2, ":when=1", false},
        HeldRun{"FuseRenameFails", false, true, true, "renameat2", SYS_renameat2, ":when=1", true}),
    CaseName());

// A run at the question of an empty board holds the board too: another run started and
// ended meanwhile asks nothing and makes nothing; then the first makes the fresh file.
TEST(TakingTurnsTest, RunAtTheQuestionHoldsTheBoard) {
  ScratchFolder board;
  Outcome second;
  const Outcome first =
      RunProgram(board.path(), {.input = "y", .input_after = "[Y/N]\n", .at_input = [&] {
                                  second = RunProgram(board.path(), {.input = "y"});
                                }});
  EXPECT_EQ(second.status, 75) << second.err;
  EXPECT_EQ(second.out, Transcript(""));
  EXPECT_EQ(second.err, kBoardTaken);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, Transcript(kDialogue + "- Saving new configuration file.\nDone....\n"));
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("fresh.expected"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

// Several directories run one after another in one process: a run's turn ends with it, so
// the same board named twice is converted, then found converted, and never taken.
TEST(TakingTurnsTest, EachRunsTurnEndsWithIt) {
  ScratchFolder top;
  ASSERT_EQ(mkdir((top / "a").c_str(), 0755), 0);
  WriteFile(top / "a/Zarvo.Cfg", Fixture("board-102.cfg"));
  const Outcome outcome = RunProgram(top.path(), {.arguments = {"-b", "a", "a"}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("The configuration file is already ok to use in ZARVO 2.00"));
  EXPECT_THAT(outcome.err, Not(HasSubstr("another run")));
  EXPECT_EQ(ReadFile(top / "a/Zarvo.Cfg.bak"), Fixture("board-102.cfg"));
}

}  // namespace
}  // namespace zarvo::testing
