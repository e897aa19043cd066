#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace zarvo::platform {
namespace {

// Plain static storage: the signal handlers read it, so it is set up before it is armed.
char fresh_path[4096];
volatile sig_atomic_t fresh_registered = 0;
termios saved_terminal;
int terminal_fd = -1;
volatile sig_atomic_t terminal_registered = 0;
void (*exit_handler)(int status) = nullptr;

void Cleanup() {
  if (terminal_registered) {
    tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
    terminal_registered = 0;
  }
  if (fresh_registered) {
    unlink(fresh_path);
    fresh_registered = 0;
  }
}

void OnBreak(int) {
  Cleanup();
  _exit(kBreakStatus);
}

void OnTermination(int signal_number) {
  Cleanup();
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);  // blocked until the handler returns, then it ends the process
}

void Catch(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void InstallSignalHandlers() {
  Catch(SIGINT, OnBreak);
  Catch(SIGTERM, OnTermination);
  Catch(SIGHUP, OnTermination);
  // Both would end the run without a word; as failed writes they end it with a report.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

SignalBlock::SignalBlock() {
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_BLOCK, &ending, &previous_);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void RegisterFreshFile(const char* path) {
  std::strncpy(fresh_path, path, sizeof fresh_path - 1);
  fresh_registered = 1;
}

void ForgetFreshFile() { fresh_registered = 0; }

void RegisterTerminal(int fd, const termios& saved) {
  saved_terminal = saved;
  terminal_fd = fd;
  terminal_registered = 1;
}

void ForgetTerminal() { terminal_registered = 0; }

void ExitAfterCleanup(int status) {
  {
    SignalBlock block;
    Cleanup();
  }
  if (exit_handler != nullptr) exit_handler(status);
  _exit(status);
}

void SetExitHandler(void (*handler)(int status)) { exit_handler = handler; }

}  // namespace zarvo::platform

namespace zarvo::platform {

void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // open gives the lowest free number, which is this one. Without it the run is
      // not safe, so it ends with the system's error number.
      const int null = open("/dev/null", O_RDWR);
      if (null != fd) _exit(null < 0 ? errno : EBADF);
    }
  }
}

namespace {

void CloseAllBut(int first, int second) {
  const auto low = static_cast<unsigned>(std::min(first, second));
  const auto high = static_cast<unsigned>(std::max(first, second));
  if (low > 0) close_range(0, low - 1, 0);
  if (high > low + 1) close_range(low + 1, high - 1, 0);
  close_range(high + 1, UINT_MAX, 0);
}

}  // namespace

void CloseInBackground(int fd) {
  // The child must hold the last reference: it waits at the gate until this process
  // has closed its copy of `fd` and then the gate's writing end.
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) < 0) {
    close(fd);
    return;
  }
  if (fork() == 0) {
    CloseAllBut(fd, gate[0]);
    char byte;
    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(fd);
    _exit(0);
  }
  close(gate[0]);
  close(fd);
  close(gate[1]);
}

int ChangeDirectory(const std::string& directory) {
  return chdir(directory.c_str()) < 0 ? errno : 0;
}

std::string_view ErrorText(int error) { return std::strerror(error); }

}  // namespace zarvo::platform
