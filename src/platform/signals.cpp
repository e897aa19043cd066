#include "platform/signals.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <string.h>  // strerrordesc_np
#include <sys/resource.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages.h"

namespace zarvo::platform {
namespace {

// Plain static storage: the signal handlers read it, so it is set up before it is armed.
// The fresh files to remove: a new configuration and the link of a backup.
struct FreshFile {
  char name[4096];           // in `folder`
  char shown[4 * 4096 + 2];  // its path for the report, escaped and quoted
  char swapped_with[4096];   // when set, `name` may have been swapped with this entry
  char pending[4096];        // when set, undone only while this name is in `folder`
  int folder = AT_FDCWD;
  // What `name` was made to hold: only a name that holds it is swapped back or removed.
  dev_t device = 0;
  ino_t inode = 0;
  int unseen_error = 0;  // when set, `name` is only named, with this reason
  volatile sig_atomic_t registered = 0;
};
FreshFile fresh_files[kFreshFileSlots];
termios saved_terminal;
int terminal_fd = -1;
volatile sig_atomic_t terminal_registered = 0;
std::string_view cannot_remove_report;
bool handlers_installed = false;
bool ending_signals_held = false;
// A fault signal that another process sent while the ending signals were held; the run
// ends by it when the hold ends, as it would by a held SIGTERM.
volatile sig_atomic_t held_sent_fault = 0;

// The ending signals that were blocked when the program started (a mask inherited
// through exec): the end of a hold leaves them blocked.
sigset_t blocked_at_start;
// An ending signal that was not blocked at the start: blocked, it says that the ending
// signals are held where the program stands.
int hold_probe = SIGTERM;

// The keyboard's signals, which end the run as an interruption.
constexpr int kBreaks[] = {SIGINT, SIGQUIT};

// Sent from outside (a user, a timer, a resource limit), these end the process.
constexpr int kSentEndings[] = {
    SIGTERM,   SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Raised by a fault of the process itself. They are caught, so that a crash leaves no
// stray file and no raw terminal, but never blocked: the kernel ends a process whose
// fault signal is blocked at once, without a handler. One sent by another process (a
// service manager's watchdog sends SIGABRT) is an ending signal like SIGTERM, held back
// by hand where the others are blocked.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// The ending signals that a SignalBlock and HoldEndingSignalsForTheRest hold back.
// SIGRTMIN is not a constant, so the set is made at its first use, outside any handler.
const sigset_t& EndingSignals() {
  static const sigset_t set = [] {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal_number : kBreaks) sigaddset(&ending, signal_number);
    for (const int signal_number : kSentEndings) sigaddset(&ending, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      sigaddset(&ending, signal_number);
    }
    return ending;
  }();
  return set;
}

// Copies `text` to `out` and gives the end of the copy; nothing past `limit`.
char* Append(char* out, const char* limit, std::string_view text) {
  const std::size_t room = static_cast<std::size_t>(limit - out);
  const std::size_t length = text.size() < room ? text.size() : room;
  std::memcpy(out, text.data(), length);
  return out + length;
}

// Undoes a fresh file: swaps it back if it was swapped, then removes it.
// True when the entry `name` of the fresh file's folder holds what the fresh file was
// made to hold.
bool Holds(const FreshFile& fresh, const char* name) {
  struct stat entry;
  return fstatat(fresh.folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         entry.st_dev == fresh.device && entry.st_ino == fresh.inode;
}

// Undoes a fresh file: swaps it back if the swap was made, then removes it. Only a name
// that holds the fresh file is touched, so that no other file is ever removed; and
// nothing is undone once the new file it waits on is in place.
void Undo(FreshFile& fresh) {
  fresh.registered = 0;
  if (fresh.pending[0] != '\0') {
    struct stat entry;
    if (fstatat(fresh.folder, fresh.pending, &entry, AT_SYMLINK_NOFOLLOW) < 0) return;
  }
  if (fresh.unseen_error != 0) {
    ReportUnremovable(fresh.shown, fresh.unseen_error);
    return;
  }
  if (fresh.swapped_with[0] != '\0') {
    if (Holds(fresh, fresh.swapped_with)) {
      if (renameat2(fresh.folder, fresh.name, fresh.folder, fresh.swapped_with,
                    RENAME_EXCHANGE) < 0) {
        ReportUnremovable(fresh.shown, errno);
        return;
      }
    } else if (struct stat left; !Holds(fresh, fresh.name) &&
               fstatat(fresh.folder, fresh.name, &left, AT_SYMLINK_NOFOLLOW) == 0) {
      // Swapped, and the other name taken away since: the fresh name holds the only copy
      // of what was swapped out, and stays, named.
      ReportUnremovable(fresh.shown, ENOENT);
      return;
    }
  }
  if (!Holds(fresh, fresh.name)) return;
  if (unlinkat(fresh.folder, fresh.name, 0) < 0 && errno != ENOENT) {
    ReportUnremovable(fresh.shown, errno);
  }
}

void Cleanup() {
  // Only in the foreground: a run whose program was killed outright may end after the
  // shell has taken its terminal back and set it as it likes.
  if (terminal_registered) {
    if (tcgetpgrp(terminal_fd) == getpgrp()) tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
    terminal_registered = 0;
  }
  // Those that wait on another fresh file first, while it is still there to tell.
  for (FreshFile& fresh : fresh_files) {
    if (fresh.registered && fresh.pending[0] != '\0') Undo(fresh);
  }
  for (FreshFile& fresh : fresh_files) {
    if (fresh.registered) Undo(fresh);
  }
}

// Ends the process by `signal_number`, as its default action would, without a core file:
// a signal sent from outside, or a CPU time limit, is no fault of the program, and its
// core file would be litter in the board's folder.
[[noreturn]] void EndWithoutCore(int signal_number) {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  SetSignalAction(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);
  // Blocked when this runs in a handler: delivered, and fatal, as soon as it is let through.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal_number);
}

// Ctrl-\ is an interruption like Ctrl-C here: a core file would land in the board's folder.
void OnBreak(int) {
  Cleanup();
  _exit(kBreakStatus);
}

void OnEnding(int signal_number) {
  Cleanup();
  if (signal_number == SIGXCPU) EndWithoutCore(signal_number);
  SetSignalAction(signal_number, SIG_DFL);
  // Blocked until the handler returns; then it ends the process. After a fault the
  // faulting instruction, run again, would do the same.
  raise(signal_number);
}

// True when another process sent the signal: kill, sigqueue, tgkill or a tracer. The
// program's own abort() is a tgkill of its own process.
bool SentFromOutside(const siginfo_t& info) {
  const bool sent = info.si_code == SI_USER || info.si_code == SI_QUEUE || info.si_code == SI_TKILL;
  return sent && info.si_pid != getpid();
}

void OnFault(int signal_number, siginfo_t* info, void* context) {
  if (!SentFromOutside(*info)) return OnEnding(signal_number);
  // The mask of the code it interrupted tells whether the ending signals were held there.
  const sigset_t& interrupted = static_cast<const ucontext_t*>(context)->uc_sigmask;
  if (sigismember(&interrupted, hold_probe) == 1) {
    held_sent_fault = signal_number;
    return;
  }
  Cleanup();
  EndWithoutCore(signal_number);
}

void SetInfoAction(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void SetFaultAction(int signal_number) { SetInfoAction(signal_number, OnFault); }

// Called where the ending signals are no longer held: a fault signal that another process
// sent meanwhile, which could only be noted, ends the process now.
void EndByHeldSentFault() {
  if (held_sent_fault == 0) return;
  sigprocmask(SIG_BLOCK, &EndingSignals(), nullptr);
  Cleanup();
  EndWithoutCore(held_sent_fault);
}

// Leaves a signal that was ignored at the start, or given a handler by someone else,
// as it is.
bool TakenAlready(int signal_number) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) != 0) return true;
  return (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL;
}

void CatchUnlessTaken(int signal_number, void (*handler)(int)) {
  if (!TakenAlready(signal_number)) SetSignalAction(signal_number, handler);
}

}  // namespace

void InstallSignalHandlers(std::string_view cannot_remove) {
  cannot_remove_report = cannot_remove;
  EndingSignals();  // made now, outside any handler
  sigprocmask(SIG_BLOCK, nullptr, &blocked_at_start);
  for (const int signal_number : kSentEndings) {
    if (sigismember(&blocked_at_start, signal_number) == 0) {
      hold_probe = signal_number;
      break;
    }
  }
  for (const int signal_number : kBreaks) CatchUnlessTaken(signal_number, OnBreak);
  for (const int signal_number : kSentEndings) CatchUnlessTaken(signal_number, OnEnding);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    CatchUnlessTaken(signal_number, OnEnding);
  }
  for (const int signal_number : kFaults) {
    if (!TakenAlready(signal_number)) SetFaultAction(signal_number);
  }
  // Both would end the run without a word; as failed writes they end it with a report.
  SetSignalAction(SIGPIPE, SIG_IGN);
  SetSignalAction(SIGXFSZ, SIG_IGN);
  handlers_installed = true;
}

SignalBlock::SignalBlock() {
  sigset_t held = EndingSignals();
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCONT);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalBlock::~SignalBlock() {
  sigset_t restored = previous_;
  if (ending_signals_held) sigorset(&restored, &restored, &EndingSignals());
  sigprocmask(SIG_SETMASK, &restored, nullptr);
  // The hold is over (an outer block may still hold): a sent fault that came meanwhile
  // ends the run now, as the blocked signals that came just did.
  if (sigismember(&restored, hold_probe) == 0) EndByHeldSentFault();
}

void HoldEndingSignalsForTheRest() {
  // The SignalBlock it is called in blocks them, and its end keeps them blocked.
  if (handlers_installed) ending_signals_held = true;
}

bool NewFileInPlace() { return ending_signals_held; }

void EndTheHold() {
  if (!ending_signals_held) return;
  ending_signals_held = false;
  // Let through what the program started with let through: a signal that came during
  // the hold is delivered now, and its handler ends the process.
  sigset_t released = EndingSignals();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&blocked_at_start, signal_number) == 1) sigdelset(&released, signal_number);
  }
  sigprocmask(SIG_UNBLOCK, &released, nullptr);
  EndByHeldSentFault();
}

void EndBySignal(int signal_number) { EndWithoutCore(signal_number); }

void UndoWhatTheRunLeft() {
  // A run that ended well left no fresh file, and no handler registers one (a handler
  // only forgets them, on its way to end the process): no block is needed to tell.
  bool left = false;
  for (const FreshFile& fresh : fresh_files) left = left || fresh.registered != 0;
  if (!left) return;
  SignalBlock block;
  Cleanup();
}

void SetSignalAction(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, previous);
}

void StopByDefaultAction(int signal_number) {
  struct sigaction own {};
  SetSignalAction(signal_number, SIG_DFL, &own);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal_number, &own, nullptr);
}

int RegisterFreshFile(int folder, const char* name, const char* shown, dev_t device,
                      ino_t inode) {
  for (int slot = 0; slot < kFreshFileSlots; ++slot) {
    FreshFile& fresh = fresh_files[slot];
    if (fresh.registered) continue;
    std::strncpy(fresh.name, name, sizeof fresh.name - 1);
    std::strncpy(fresh.shown, shown, sizeof fresh.shown - 1);
    fresh.swapped_with[0] = '\0';
    fresh.pending[0] = '\0';
    fresh.folder = folder;
    fresh.device = device;
    fresh.inode = inode;
    fresh.unseen_error = 0;
    fresh.registered = 1;
    return slot;
  }
  return -1;  // more than the run ever makes at once
}

// One line on standard error, made in place: strerror may translate and allocate, but
// strerrordesc_np only looks its text up in the C library's table. This is the one
// diagnostic line not made by DiagnosticLine, which allocates: a signal handler writes
// it, so its pieces are put together here, into a buffer on the stack.
void ReportUnremovable(const char* shown, int error) {
  if (cannot_remove_report.empty()) return;
  const char* reason = strerrordesc_np(error);
  char line[sizeof FreshFile::shown + 256];
  const char* const limit = line + sizeof line - 1;
  char* end = Append(line, limit, messages::kLead);
  end = Append(end, limit, cannot_remove_report);
  end = Append(end, limit, shown);
  end = Append(end, limit, ": ");
  end = Append(end, limit, reason != nullptr ? reason : "Unknown error");
  *end++ = '\n';
  [[maybe_unused]] const ssize_t ignored =
      write(STDERR_FILENO, line, static_cast<std::size_t>(end - line));
}

void UndoFreshFile(int slot) {
  if (slot < 0 || slot >= kFreshFileSlots || !fresh_files[slot].registered) return;
  SignalBlock block;
  Undo(fresh_files[slot]);
}

void UnseenFreshFile(int slot, int error) {
  if (slot >= 0 && slot < kFreshFileSlots) fresh_files[slot].unseen_error = error;
}

void ForgetFreshFile(int slot) {
  if (slot >= 0 && slot < kFreshFileSlots) fresh_files[slot].registered = 0;
}

void SwappedFreshFile(int slot, const char* other, const char* pending) {
  if (slot < 0 || slot >= kFreshFileSlots) return;
  FreshFile& fresh = fresh_files[slot];
  std::strncpy(fresh.swapped_with, other, sizeof fresh.swapped_with - 1);
  std::strncpy(fresh.pending, pending, sizeof fresh.pending - 1);
}

void RenamedFreshFile(int slot, const char* name, const char* shown, const char* pending) {
  if (slot < 0 || slot >= kFreshFileSlots) return;
  FreshFile& fresh = fresh_files[slot];
  std::strncpy(fresh.name, name, sizeof fresh.name - 1);
  std::strncpy(fresh.shown, shown, sizeof fresh.shown - 1);
  fresh.swapped_with[0] = '\0';
  std::strncpy(fresh.pending, pending, sizeof fresh.pending - 1);
}

void RegisterTerminal(int fd, const termios& saved) {
  saved_terminal = saved;
  terminal_fd = fd;
  terminal_registered = 1;
}

void ForgetTerminal() { terminal_registered = 0; }

void ExitAfterCleanup(int status) {
  SignalBlock block;
  Cleanup();
  _exit(status);
}

}  // namespace zarvo::platform
