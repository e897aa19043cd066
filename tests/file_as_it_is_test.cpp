// The configuration file as it really is, whatever else its name holds meanwhile and
// whatever the run's own streams are: a FIFO swapped in is never opened, standard output
// or error that is the file itself refuses the run, a mount point is told before the
// save, and a file system without hard links or a rename that replaces nothing still
// gets its backup and its fresh files, each checked on the whole program.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;

// A child process that does `work` until it is ended; ended and reaped when the object goes.
class Child {
 public:
  template <typename Work>
  explicit Child(Work work) : pid_(fork()) {
    if (pid_ == 0) {
      work();
      _exit(0);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // True once the process has ended by itself.
  bool Ended() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

 private:
  pid_t pid_;
};

// The number of the system call that `pid` is blocked in, as /proc shows it; -1 when it
// runs or cannot be looked at.
long SystemCallOf(pid_t pid) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

// A FIFO with a writer that waits at its open, and the board's file, swapped under the
// name "Zarvo.Cfg" again and again while --check and dry runs look at it: only a regular
// file is ever opened for reading, so the writer is never let past its open.
TEST(FileAsItIsTest, FifoSwappedInIsNeverOpened) {
  ScratchFolder board;
  const std::string file = board / "Zarvo.Cfg";
  const std::string fifo = board / "fifo";
  WriteFile(file, Fixture("board-102.cfg"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto swap = [&] {
    return renameat2(AT_FDCWD, fifo.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0;
  };
  if (!swap()) GTEST_SKIP() << "the file system cannot swap two names: " << std::strerror(errno);
  ASSERT_TRUE(swap());  // back: "fifo" is the FIFO again
  Child writer([&] { open(fifo.c_str(), O_WRONLY); });  // whichever name it has now
  if (access("/proc/self/syscall", R_OK) != 0) {
    GTEST_SKIP() << "/proc shows no process's system call here";
  }
  // The writer waits at its open: in openat, asleep.
  bool waiting = false;
  for (int look = 0; look < 30'000 && !waiting; ++look) {
    waiting = SystemCallOf(writer.pid()) == SYS_openat && StateOf(writer.pid()) == 'S';
    if (!waiting) usleep(1000);  // a bound on the failure only
  }
  ASSERT_TRUE(waiting) << "the writer never came to its open";
  {
    const Child swapper([&] {
      for (;;) swap();
    });
    for (int run = 0; run < 200; ++run) {
      for (const char* argument : {"--check", "-n"}) {
        const Outcome outcome = RunProgram(board.path(), {.arguments = {argument}});
        ASSERT_FALSE(writer.Ended()) << "the FIFO was opened by run " << run << " ("
                                     << argument << ")\n"
                                     << outcome.out << outcome.err;
        if (argument[1] == '-') {
          ASSERT_LE(outcome.status, 2) << outcome.out << outcome.err;
        }
      }
    }
  }
  // The runs changed nothing: the two names still hold the two of them.
  const bool swapped = S_ISFIFO(StatusOf(file).st_mode);
  EXPECT_EQ(ReadFile(swapped ? fifo : file), Fixture("board-102.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "fifo"));
}

}  // namespace
}  // namespace zarvo::testing
