// What comes from outside while the program runs: a fault signal sent by another process
// at any of its system calls, allocations that fail, a FIFO or a device where the file
// should be, and a file that the board program rewrites while it is read. Whatever it
// is, the status tells the truth: 0 only with the new file in place, any other only with
// every file as it was; no stray file and no core file is left.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr bool kSanitized = ZARVO_SANITIZED;

// A run to disturb: its arguments and input, and the folder before and after it.
struct Scenario {
  const char* what;
  std::vector<std::string> arguments;
  std::string input;
  bool backup;
  bool creates;  // no Zarvo.Cfg before: the dialogue makes one
  // Zarvo.Cfg a link to "board-config.cfg", beside an older backup of it: names too long
  // to be kept without an allocation, and an older backup that must never be lost.
  bool linked_with_older = false;
  // -o new.cfg: the new file goes beside Zarvo.Cfg, which is only read.
  bool output = false;
};

const Scenario kScenarios[] = {
    {"a save", {}, "", false, false},
    {"a save with -b", {"-b"}, "", true, false},
    {"a save with -b of a linked file beside an older backup", {"-b"}, "", true, false, true},
    {"a creation", {}, "Y", false, true},
    {"a save to FILE", {"-o", "new.cfg"}, "", false, false, false, true},
    {"a creation to FILE", {"-o", "new.cfg"}, "Y", false, true, false, true},
};

const char kLinked[] = "board-config.cfg";
const char kLinkedBackup[] = "board-config.cfg.bak";
const std::string kOlder = "OLDER\r\n";

void PutOldState(const ScratchFolder& board, const Scenario& scenario) {
  if (scenario.creates) return;
  if (!scenario.linked_with_older) {
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    return;
  }
  WriteFile(board / kLinked, Fixture("board-102.cfg"));
  WriteFile(board / kLinkedBackup, kOlder);
  ASSERT_EQ(symlink(kLinked, (board / "Zarvo.Cfg").c_str()), 0);
}

// Checks, byte for byte, that the folder holds what it held before.
void ExpectOldState(const ScratchFolder& board, const Scenario& scenario, const std::string& at) {
  if (scenario.creates) {
    EXPECT_THAT(ListFolder(board.path()), IsEmpty()) << at;
    return;
  }
  if (scenario.linked_with_older) {
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", kLinked, kLinkedBackup)) << at;
    EXPECT_EQ(ReadFile(board / kLinked), Fixture("board-102.cfg")) << at;
    EXPECT_EQ(ReadFile(board / kLinkedBackup), kOlder) << at;
    return;
  }
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << at;
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg")) << at;
}

void ExpectNewState(const ScratchFolder& board, const Scenario& scenario, const std::string& at) {
  const char* expected = scenario.creates ? "fresh.expected" : "board-102.expected";
  if (scenario.linked_with_older) {
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", kLinked, kLinkedBackup)) << at;
    EXPECT_EQ(ReadFile(board / kLinked), Fixture(expected)) << at;
    EXPECT_EQ(ReadFile(board / kLinkedBackup), Fixture("board-102.cfg")) << at;
    return;
  }
  if (scenario.output) {
    std::vector<std::string> names = {"new.cfg"};
    if (!scenario.creates) names.insert(names.begin(), "Zarvo.Cfg");
    EXPECT_THAT(ListFolder(board.path()), ElementsAreArray(names)) << at;
    EXPECT_EQ(ReadFile(board / "new.cfg"), Fixture(expected)) << at;
    if (!scenario.creates) {
      EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg")) << at;
    }
    return;
  }
  std::vector<std::string> names = {"Zarvo.Cfg"};
  if (scenario.backup) names.push_back("Zarvo.Cfg.bak");
  EXPECT_THAT(ListFolder(board.path()), ElementsAreArray(names)) << at;
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture(expected)) << at;
  if (scenario.backup) {
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg.bak"), Fixture("board-102.cfg")) << at;
  }
}

// The leak check at the end of a sanitized run gives up under ptrace.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// The numbers of the system calls a run makes, in order.
std::vector<long> CallsOf(const Scenario& scenario) {
  ScratchFolder board;
  PutOldState(board, scenario);
  ScratchFolder list;
  const std::string path = list / "calls";
  RunProgram(board.path(), {.arguments = scenario.arguments,
                            .input = scenario.input,
                            .wrapper = {ZARVO_SIGNAL_AT_CALL, "0", "0"},
                            .environment = {"ZARVO_LIST_CALLS=" + path, kNoLeakCheck}});
  std::vector<long> calls;
  const std::string text = ReadFile(path);
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    calls.push_back(std::atol(text.c_str() + at));
  }
  return calls;
}

// A SIGABRT (what a service manager's watchdog sends) or a SIGSEGV sent at any system
// call from the handlers' start on: before the rename the run ends by it with every file
// as it was, after it the run ends with 0.
TEST(SentSignalTest, FaultSignalAtEachSystemCall) {
  if (const std::string why = CannotSignalAtCall(); !why.empty()) GTEST_SKIP() << why;
  std::vector<int> signals = {SIGABRT};
  if (!kSanitized) signals.push_back(SIGSEGV);  // a sanitizer keeps its own handler
  for (const Scenario& scenario : kScenarios) {
    const std::vector<long> calls = CallsOf(scenario);
    ASSERT_FALSE(calls.empty()) << scenario.what;
    std::size_t first = calls.size();
    while (first > 0 && calls[first - 1] != SYS_rt_sigaction) --first;
    ASSERT_GT(first, 0u) << scenario.what;  // the handlers were installed
    for (const int signal_number : signals) {
      for (std::size_t call = first + 1; call <= calls.size(); ++call) {
        ScratchFolder board;
        PutOldState(board, scenario);
        const Outcome outcome = RunProgram(
            board.path(),
            {.arguments = scenario.arguments,
             .input = scenario.input,
             .wrapper = {ZARVO_SIGNAL_AT_CALL, std::to_string(call), std::to_string(signal_number)},
             .environment = {kNoLeakCheck}});
        const std::string at = std::string(scenario.what) + ", " + strsignal(signal_number) +
                               " at call " + std::to_string(call) + " (" +
                               std::to_string(calls[call - 1]) + ")";
        if (outcome.status == 0) {
          ExpectNewState(board, scenario, at);
        } else {
          EXPECT_EQ(outcome.status, 128 + signal_number) << at;
          ExpectOldState(board, scenario, at);
        }
      }
    }
  }
}

// A fault signal that another process sends by tgkill, to the program's thread, is held
// as one sent by kill: at the fresh file's sync it ends the run by that signal, every file
// as it was and no core file; at the rename, which puts the new file in place, it lets
// the run end with 0.
TEST(SentSignalTest, SentByTgkillAsByKill) {
  if (const std::string why = CannotSignalAtCall(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    long call;  // the signal comes at the first call of this number
    int status;
  };
  const Case cases[] = {{"at the sync, before the rename", SYS_fsync, 128 + SIGABRT},
                        {"at the rename", SYS_renameat, 0}};
  const Scenario& save = kScenarios[0];
  for (const char* sender : {"kill", "tgkill"}) {
    for (const Case& c : cases) {
      const std::string at = std::string(sender) + ", " + c.what;
      ScratchFolder board;
      PutOldState(board, save);
      const Outcome outcome = RunProgram(
          board.path(), {.wrapper = {ZARVO_SIGNAL_AT_CALL, "1", "6"},  // SIGABRT
                         .environment = {"ZARVO_COUNT_CALL=" + std::to_string(c.call),
                                         std::string("ZARVO_SEND_WITH=") + sender, kNoLeakCheck}});
      EXPECT_EQ(outcome.status, c.status) << at;
      if (c.status == 0) {
        EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kSaved)) << at;
        ExpectNewState(board, save, at);
      } else {
        ExpectOldState(board, save, at);  // a core file would be a stray
      }
    }
  }
}

// Allocations that fail from the Nth on, for every N that a run reaches: the run ends
// with code 12 and every file as it was, or, once the new file is in place, with 0.
TEST(OutOfMemoryTest, AllocationsFailingFromEachOne) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers bring their own allocator";
  const std::string preload = std::string("LD_PRELOAD=") + ZARVO_FAILING_ALLOCATOR;
  for (const Scenario& scenario : kScenarios) {
    ScratchFolder count_folder;
    const std::string count_path = count_folder / "count";
    {
      ScratchFolder board;
      PutOldState(board, scenario);
      const Outcome outcome = RunProgram(
          board.path(), {.arguments = scenario.arguments,
                         .input = scenario.input,
                         .environment = {preload, "ZARVO_COUNT_ALLOCATIONS=" + count_path}});
      ASSERT_EQ(outcome.status, 0) << scenario.what << outcome.err;
    }
    const long count = std::atol(ReadFile(count_path).c_str());
    ASSERT_GT(count, 0) << scenario.what;
    for (long from = 1; from <= count; ++from) {
      ScratchFolder board;
      PutOldState(board, scenario);
      const Outcome outcome = RunProgram(
          board.path(),
          {.arguments = scenario.arguments,
           .input = scenario.input,
           .environment = {preload, "ZARVO_FAIL_ALLOCATION_FROM=" + std::to_string(from)}});
      const std::string at = std::string(scenario.what) + ", failing from allocation " +
                             std::to_string(from) + ": " + outcome.err;
      if (outcome.status == 0) {
        // Failing after the rename, or nowhere: the save is done.
        if (outcome.err.find("Runtime error") != std::string::npos) {
          EXPECT_THAT(outcome.err, HasSubstr("Runtime error 012 at 0004:0001.\nzarvo-convert: the "
                                             "program ran out of memory; the new configuration "
                                             "file is in place\n"))
              << at;
        }
        ExpectNewState(board, scenario, at);
      } else {
        EXPECT_EQ(outcome.status, 12) << at;
        // The report, or the C library's ENOMEM where it allocates (listing the folder).
        EXPECT_THAT(outcome.err, ::testing::AnyOf(HasSubstr("Runtime error 012 at 0004:0001.\n"
                                                            "zarvo-convert: the program ran out "
                                                            "of memory; no configuration file was "
                                                            "changed\n"),
                                                  HasSubstr(": Cannot allocate memory\n")))
            << at;
        ExpectOldState(board, scenario, at);
      }
    }
  }
}

// A process that opens `fifo` for writing, and so waits until a reader opens it.
class WaitingWriter {
 public:
  explicit WaitingWriter(const std::string& fifo) : fifo_(fifo) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(fifo.c_str(), O_WRONLY);
      _exit(fd < 0 ? 1 : 0);
    }
    WaitUntil([this] { return Waits(); });  // the test asserts that it came
  }
  ~WaitingWriter() {
    // A reader releases it.
    const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    int status = 0;
    waitpid(pid_, &status, 0);
    if (fd >= 0) close(fd);
  }
  WaitingWriter(const WaitingWriter&) = delete;
  WaitingWriter& operator=(const WaitingWriter&) = delete;

  // True while it sleeps in its open: not ended, asleep, and in the system call openat.
  bool Waits() const {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != 0) return false;
    const std::string proc = "/proc/" + std::to_string(pid_);
    const std::string stat = ReadFile(proc + "/stat");
    return stat.find(") S") != std::string::npos &&
           std::atol(ReadFile(proc + "/syscall").c_str()) == SYS_openat;
  }

 private:
  std::string fifo_;
  pid_t pid_ = -1;
};

// A FIFO is turned away without being opened, also behind a link and in a dry run: its
// writer still waits.
TEST(RegularFileTest, FifoWithAWaitingWriterIsNeverOpened) {
  for (const bool linked : {false, true}) {
    for (const bool dry_run : {false, true}) {
      ScratchFolder board;
      const std::string fifo = board / (linked ? "board.fifo" : "Zarvo.Cfg");
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      if (linked) {
        ASSERT_EQ(symlink("board.fifo", (board / "Zarvo.Cfg").c_str()), 0);
      }
      const WaitingWriter writer(fifo);
      ASSERT_TRUE(writer.Waits());
      std::vector<std::string> arguments;
      if (dry_run) arguments.push_back("--dry-run");
      const Outcome outcome = RunProgram(board.path(), {.arguments = arguments});
      const std::string what =
          std::string(linked ? "behind a link" : "directly") + (dry_run ? ", dry run" : "");
      EXPECT_EQ(outcome.out, Transcript(kCantRead)) << what;
      EXPECT_EQ(outcome.err, "zarvo-convert: Zarvo.Cfg: not a regular file\n") << what;
      EXPECT_EQ(outcome.status, EINVAL) << what;
      EXPECT_TRUE(writer.Waits()) << what;
      if (linked) {
        EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "board.fifo")) << what;
      } else {
        EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << what;
      }
    }
  }
}

// Starts the rewriter on `file`, rewriting it with `content` and `other` in turn, and
// stops it when the object goes.
class Rewriter {
 public:
  Rewriter(const std::string& file, const std::string& content, const std::string& other) {
    int opened[2];
    EXPECT_EQ(pipe(opened), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(opened[1], STDOUT_FILENO);
      execl(ZARVO_REWRITER, ZARVO_REWRITER, file.c_str(), content.c_str(), other.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(opened[1]);
    char line[8];
    EXPECT_GT(read(opened[0], line, sizeof line), 0);  // until it has the file open
    close(opened[0]);
  }
  ~Rewriter() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Rewriter(const Rewriter&) = delete;
  Rewriter& operator=(const Rewriter&) = delete;

 private:
  pid_t pid_ = -1;
};

// What the program makes of `content`, left alone.
std::string ConversionOf(const std::string& content) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", content);
  EXPECT_EQ(RunProgram(board.path()).status, 0);
  return ReadFile(board / "Zarvo.Cfg");
}

// A scratch folder in memory where there is one (/dev/shm): on a disk, a truncation
// that waits for the journal can hold the rewriter for longer than any run waits for an
// empty file to fill.
class MemoryScratchFolder {
 public:
  MemoryScratchFolder() {
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    if (access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    folder_ = std::make_unique<ScratchFolder>();
    if (saved != nullptr) {
      setenv("TMPDIR", previous.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  const ScratchFolder& get() const { return *folder_; }

 private:
  std::unique_ptr<ScratchFolder> folder_;
};

// The board program rewrites the file in place while the run reads it: the run converts
// a whole file, one or the other, or says that the file changed; it never converts a
// torn file, nor says that one has an unknown version or a malformed number.
TEST(ChangedWhileReadTest, FileRewrittenInPlaceDuringTheRead) {
  ScratchFolder source;
  WriteFile(source / "content", Fixture("board-102.cfg"));
  // Another 1.02 file, of another length: torn, the two give lines of neither.
  WriteFile(source / "other", "1.02\r\nSysop\r\nBoard\r\n2\r\n5/1\r\n7\r\n0\r\n1\r\nMail\r\nM\r\n");
  const std::string conversions[] = {ConversionOf(ReadFile(source / "content")),
                                     ConversionOf(ReadFile(source / "other"))};
  const std::string converted = Transcript(kChecking + kReading102 + kSaved);
  const std::string read_changed = "zarvo-convert: Zarvo.Cfg: the file changed while it was read\n";
  const std::string moved = "zarvo-convert: Zarvo.Cfg: the file was moved while it was opened\n";
  int changed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const MemoryScratchFolder memory;
    const ScratchFolder& board = memory.get();
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    Outcome outcome;
    {
      const Rewriter rewriter(board / "Zarvo.Cfg", source / "content", source / "other");
      outcome = RunProgram(board.path());
    }
    const std::string at = "trial " + std::to_string(trial) + ": " + outcome.out + outcome.err;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << at;
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.out, converted) << at;
      // Renamed over the name, the new file is no longer the one the rewriter writes.
      const std::string saved = ReadFile(board / "Zarvo.Cfg");
      EXPECT_TRUE(saved == conversions[0] || saved == conversions[1]) << at << saved;
      continue;
    }
    ++changed;
    ASSERT_EQ(outcome.status, 75) << at;
    if (outcome.out == Transcript(kCantRead)) {
      EXPECT_EQ(outcome.err, moved) << at;  // not the file it found a moment before
    } else if (outcome.out.ends_with(kCantRead + "\n")) {
      EXPECT_EQ(outcome.err, read_changed) << at;
    } else {
      EXPECT_TRUE(outcome.out.ends_with(kCantWrite + "\n")) << at;
    }
  }
  EXPECT_GT(changed, 0) << "the rewriter never caught a run";
}

// An empty file that stays so is one of unknown version, as ever.
TEST(ChangedWhileReadTest, EmptyUnchangedFileIsOfUnknownVersion) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", "");
  const Outcome outcome = RunProgram(board.path());
  EXPECT_EQ(outcome.out,
            Transcript(kChecking + "Unknown version, or version before 1.02. Can't convert!\n"));
  EXPECT_EQ(outcome.err,
            "zarvo-convert: Zarvo.Cfg: its version '' is not one this program converts; the file "
            "is left as it is\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), "");
}

}  // namespace
}  // namespace zarvo::testing
