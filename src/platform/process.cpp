#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/signals.h"

namespace zarvo::platform {
namespace {

// The stops that a shell's job control sends, and that JobControl passes on.
constexpr int kJobStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Plain static storage for the job-control handlers, as for the other handlers: the run
// in hand, the stop that came while it ran, and how often this process has stopped.
volatile sig_atomic_t run_in_hand = 0;
volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t times_stopped = 0;

// What a child run leaves for its parent: a page that both share.
struct RunEnding {
  volatile sig_atomic_t console_error;
  volatile sig_atomic_t new_file_in_place;
};
RunEnding* run_ending = nullptr;  // set in a child of RunInChild

sigset_t JobStops() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal_number : kJobStops) sigaddset(&stops, signal_number);
  return stops;
}

// Holds the job-control stops back while it lives, so that their handlers never see the
// run in hand half changed.
class StopsHeld {
 public:
  StopsHeld() {
    const sigset_t stops = JobStops();
    sigprocmask(SIG_BLOCK, &stops, &previous_);
  }
  ~StopsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Stops this process as StopByDefaultAction does, counted. Called with the job-control
// signals held, as their handlers run.
void StopNow(int signal_number) {
  times_stopped = times_stopped + 1;
  StopByDefaultAction(signal_number);
}

// The run in hand stops first; this process follows once it has (see WaitUntilEnded),
// so that the shell never has the terminal while the run still reads it.
void OnJobStop(int signal_number) {
  const int saved_errno = errno;
  if (run_in_hand > 0) {
    stop_asked = signal_number;
    kill(static_cast<pid_t>(run_in_hand), signal_number);
  } else {
    StopNow(signal_number);
  }
  errno = saved_errno;
}

void OnJobContinue(int) {
  const int saved_errno = errno;
  if (run_in_hand > 0) kill(static_cast<pid_t>(run_in_hand), SIGCONT);
  errno = saved_errno;
}

// The terminal's settings before a run, put back when the run leaves it changed.
struct TerminalBefore {
  bool known = false;
  termios settings{};
};

TerminalBefore SettingsBeforeTheRun() {
  TerminalBefore before;
  before.known = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &before.settings) == 0;
  return before;
}

// Only in the foreground: a background job must not change what the shell uses.
// A SIGTTOU that comes as the shell takes the terminal stops this process; continued,
// it tries again.
void PutBackIfForeground(const TerminalBefore& before) {
  while (before.known && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    if (tcsetattr(STDIN_FILENO, TCSANOW, &before.settings) == 0 || errno != EINTR) return;
  }
}

// The run has stopped: the terminal as it was, this process stopped as the run was
// (SIGSTOP, which no shell sends, as Ctrl-Z), and then the run continued. A stop that
// comes meanwhile is this process's own, as is a SIGTTOU from the restore in the
// background: it stops this process at once, and then it is not stopped twice.
void StopWithTheRun(pid_t run, int stop_signal, const TerminalBefore& before) {
  sig_atomic_t stopped_before = 0;
  {
    const StopsHeld held;
    run_in_hand = 0;
    stopped_before = times_stopped;
  }
  PutBackIfForeground(before);
  const StopsHeld held;
  if (times_stopped == stopped_before) StopNow(stop_signal == SIGSTOP ? SIGTSTP : stop_signal);
  stop_asked = 0;
  run_in_hand = run;
  kill(run, SIGCONT);
}

// Waits until `run` has ended, without taking its status yet: until then its id cannot
// go to another process, so a signal that comes meanwhile is sent to the right one. A
// run that stops takes this process with it.
int WaitUntilEnded(pid_t run, const TerminalBefore& before, siginfo_t* info) {
  for (;;) {
    if (waitid(P_PID, static_cast<id_t>(run), info, WEXITED | WSTOPPED | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (info->si_code != CLD_STOPPED) return 0;
    StopWithTheRun(run, info->si_status, before);
  }
}

// The run has ended: no signal goes to its id from now on, which it gives up when it is
// reaped. Gives the stop that came while it ended instead of stopping, or 0.
int LetGoOfTheRun() {
  const StopsHeld held;
  run_in_hand = 0;
  const int asked = stop_asked;
  stop_asked = 0;
  return asked;
}

void StopOnce(int signal_number) {
  const StopsHeld held;
  StopNow(signal_number);
}

// In the child, before its run: the job-control signals at their defaults (the run's
// question catches Ctrl-Z itself), and an end by an ending signal when this process's
// parent ends, SIGKILL included, so that no run goes on alone reading the terminal. The
// signal is one the run ends by as it would by a kill, never SIGKILL, which would cut
// through the hold around the rename.
void PrepareChild(pid_t parent, RunEnding* ending) {
  run_ending = ending;
  run_in_hand = 0;
  stop_asked = 0;
  for (const int signal_number : kJobStops) {
    if (HasHandler(signal_number, OnJobStop)) SetSignalAction(signal_number, SIG_DFL);
  }
  if (HasHandler(SIGCONT, OnJobContinue)) SetSignalAction(SIGCONT, SIG_DFL);
  const int death = OwnEndingSignal();
  if (death == 0) return;
  prctl(PR_SET_PDEATHSIG, death);
  // The parent may have gone before the call, and the run been adopted by a subreaper.
  if (getppid() != parent) raise(death);
}

RunEnding* MapRunEnding() {
  void* page =
      mmap(nullptr, sizeof(RunEnding), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return nullptr;  // the run then tells nothing, as before
  return static_cast<RunEnding*>(page);
}

int ShellStatus(int wait_status) {
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

bool EndedByBreakOrSignal(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status == kBreakStatus;
  return info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
}

}  // namespace

bool OpenStandardStreams() {
  bool output_was_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // open gives the lowest free number, which is this one. Without it the run is
      // not safe, so it ends with the system's error number. Standard output gets it
      // for reading only, so that every write there still fails as on a closed one.
      const int null = open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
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

JobControl::JobControl() {
  for (const int signal_number : kJobStops) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    if (current.sa_handler == SIG_DFL) SetSignalAction(signal_number, OnJobStop);
  }
  SetSignalAction(SIGCONT, OnJobContinue);
}

JobControl::~JobControl() {
  for (const int signal_number : kJobStops) {
    if (HasHandler(signal_number, OnJobStop)) SetSignalAction(signal_number, SIG_DFL);
  }
  SetSignalAction(SIGCONT, SIG_DFL);
}

RunEnd RunInChild(const std::function<int()>& run) {
  // A SIGCHLD ignored by the caller would have the child reaped unseen, and its status lost.
  SetSignalAction(SIGCHLD, SIG_DFL);
  const TerminalBefore before = SettingsBeforeTheRun();
  RunEnding* const ending = MapRunEnding();
  if (ending != nullptr) *ending = {};
  const pid_t parent = getpid();
  RunEnd end;
  pid_t child = -1;
  {
    const SignalBlock block;
    const StopsHeld held;
    child = fork();
    if (child < 0) end.start_error = errno;
    if (child == 0) PrepareChild(parent, ending);
    if (child > 0) {
      PassEndingSignalsTo(child);
      run_in_hand = child;
    }
  }
  if (child == 0) {
    const int status = run();
    NoteHowTheRunEnds();
    _exit(status);
  }
  if (child < 0) {
    if (ending != nullptr) munmap(ending, sizeof(RunEnding));
    return end;
  }
  siginfo_t info{};
  const int wait_error = WaitUntilEnded(child, before, &info);
  const int stop = LetGoOfTheRun();
  if (wait_error == 0 && EndedByBreakOrSignal(info)) PutBackIfForeground(before);
  if (ending != nullptr) {
    end.console_error = ending->console_error;
    end.new_file_in_place = ending->new_file_in_place != 0;
    munmap(ending, sizeof(RunEnding));
  }
  int wait_status = 0;
  {
    SignalBlock block;
    const int interrupted_by = StopPassingEndingSignals();
    waitpid(child, &wait_status, 0);
    if (interrupted_by != 0) EndAsInterruptedBy(interrupted_by);
  }
  // A stop that came as the run ended instead of stopping is carried out now.
  if (stop != 0) StopOnce(stop);
  if (wait_error != 0) {
    end.start_error = wait_error;
    return end;
  }
  end.status = ShellStatus(wait_status);
  end.by_signal = WIFSIGNALED(wait_status);
  return end;
}

void NoteHowTheRunEnds() {
  if (run_ending == nullptr) return;
  run_ending->console_error = ConsoleError();
  run_ending->new_file_in_place = NewFileInPlace() ? 1 : 0;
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
