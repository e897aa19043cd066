#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace zarvo::platform {
namespace {

// Waits until `child` has ended, without taking its status yet: until then its id cannot
// go to another process, so a signal that comes meanwhile is sent to the right one.
int WaitUntilEnded(pid_t child) {
  siginfo_t info{};
  for (;;) {
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int ShellStatus(int wait_status) {
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

}  // namespace

bool OpenStandardStreams() {
  bool output_was_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // open gives the lowest free number, which is this one. Without it the run is
      // not safe, so it ends with the system's error number.
      const int null = open("/dev/null", O_RDWR);
      if (null != fd) _exit(null < 0 ? errno : EBADF);
      if (fd == STDOUT_FILENO) output_was_closed = true;
    }
  }
  return output_was_closed;
}

mode_t FileCreationMask() {
  // Reading it means setting it; nothing is made in between.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

int ChangeDirectory(const std::string& directory) {
  return chdir(directory.c_str()) < 0 ? errno : 0;
}

int RunInChild(const std::function<int()>& run, int* error) {
  // A SIGCHLD ignored by the caller would have the child reaped unseen, and its status lost.
  SetSignalAction(SIGCHLD, SIG_DFL);
  pid_t child = -1;
  int fork_error = 0;
  {
    SignalBlock block;
    child = fork();
    if (child < 0) fork_error = errno;
    if (child > 0) PassEndingSignalsTo(child);
  }
  if (child == 0) _exit(run());
  if (child < 0) {
    *error = fork_error;
    return -1;
  }
  const int wait_error = WaitUntilEnded(child);
  SignalBlock block;
  const int interrupted_by = StopPassingEndingSignals();
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (interrupted_by != 0) EndAsInterruptedBy(interrupted_by);
  if (wait_error != 0) {
    *error = wait_error;
    return -1;
  }
  return ShellStatus(wait_status);
}

std::string_view ErrorText(int error) { return std::strerror(error); }

std::string UserName(uid_t user) {
  char buffer[4096];
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}

}  // namespace zarvo::platform
