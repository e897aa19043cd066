#pragma once

// The run's ways out under signals, and what must not outlive the run. Whatever ends it
// (a normal end, a fatal error, or any signal whose default action ends the process)
// first undoes what is registered here: the terminal's settings are restored and a
// half-written fresh file is removed. The signal handlers do only that, with
// async-signal-safe calls, and then end the process as the signal would. Once the new
// file is in place, the ending signals are held until the run ends, so that a status
// other than 0 still means the old file is as it was.

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <string_view>

namespace zarvo::platform {

// The exit status after Ctrl-C or Ctrl-\.
inline constexpr int kBreakStatus = 255;

// Catches every signal whose default action ends the process: SIGINT and SIGQUIT (the
// keyboard's) end the run with kBreakStatus and no core file; the others, the real-time
// ones included, end it as the signal would, SIGXCPU without a core file. A fault signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) that another process sent
// is an ending signal like SIGTERM: held where they are held, and without a core file. A signal
// that was ignored when the program started (nohup's SIGHUP) stays ignored, and one that already
// has a handler (a sanitizer's SIGSEGV) keeps it. SIGPIPE and SIGXFSZ are ignored, so that a closed
// standard output or the file-size limit is a failed write, not a silent death. `cannot_remove`
// begins the words of the line written to standard error, after "zarvo-convert: ", when the fresh
// file cannot be removed on the way out; the file as RegisterFreshFile shows it, ": " and the
// reason follow. It must stay valid for the rest of the run; when it is empty, nothing is written.
void InstallSignalHandlers(std::string_view cannot_remove = {});

// Holds back the ending signals that come from outside (all of the above; the fault
// signals cannot be blocked, so one that is sent is noted and acted on when the hold
// ends) and the job-control signals SIGTSTP and SIGCONT while it lives, so that a file is never
// made or renamed without being registered or forgotten in the same step, and no handler sees a
// registration half made.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();  // keeps the ending signals held after HoldEndingSignalsForTheRest
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// Called as soon as the new file has replaced the old one, inside the SignalBlock of the
// rename: from then on the ending signals are held (blocked) until the process ends or
// EndTheHold, and the run ends with its own status. It acts only once
// InstallSignalHandlers has run: a test process that saves files keeps its signals as
// they were.
void HoldEndingSignalsForTheRest();
// True once HoldEndingSignalsForTheRest has acted: the new file is in place.
bool NewFileInPlace();

// The end of a run of several directories, one after another in this process: the hold
// of HoldEndingSignalsForTheRest ends, so that the next directory's run starts as the
// first did. An ending signal that came during the hold (a sent fault signal noted then
// too) is carried out now: it ends the process as it would have at once, after the
// run's last line. Signals that were blocked when the program started stay blocked.
void EndTheHold();

// Gives `signal_number` the plain handler `handler` (or SIG_DFL, SIG_IGN), with every
// signal blocked while it runs; the action it had goes to `previous` unless that is null.
void SetSignalAction(int signal_number, void (*handler)(int), struct sigaction* previous = nullptr);

// Stops the process by the default action of `signal_number` (a job-control stop), also
// from its own handler, and comes back once it is continued, or at once where the stop
// is dropped (an orphaned process group); the signal's action is then as it was. Call
// it with `signal_number` held, as a handler runs. Async-signal-safe.
void StopByDefaultAction(int signal_number);

// A fresh file that is removed if the run ends before it is renamed into place: `name`
// in the folder `folder`, which must stay open meanwhile, made to hold the file
// `device` and `inode` (a new file, or a link of the old one); `shown` is the file as the
// line that says it could not be removed shows it, made ready here because a signal
// handler may not build it. Both names are copied. Gives the slot to forget it by; at
// most kFreshFileSlots at a time (the new file and a backup's link). Call these inside a
// SignalBlock. The clean-up only ever swaps back or removes a name that holds that file,
// so that it never removes another file, whatever a folder that others can write holds.
inline constexpr int kFreshFileSlots = 2;
int RegisterFreshFile(int folder, const char* name, const char* shown, dev_t device, ino_t inode);
// Called right after RegisterFreshFile for a fresh file whose name may no longer hold it
// (its status could not be had): the clean-up then removes nothing and names it, with
// the reason of `error`, as a file that could not be removed.
void UnseenFreshFile(int slot, int error);
// Undoes `slot` now, as the clean-up would, and forgets it.
void UndoFreshFile(int slot);
void ForgetFreshFile(int slot);
// Called before the fresh file of `slot` is swapped with the entry `other` of its folder:
// from then on the clean-up swaps the two back first if `other` holds the fresh file
// (the swap was made), and leaves the fresh name alone when that fails, since it then
// holds the only copy of `other`'s file. It undoes nothing once `pending`, the new file's
// fresh name, is gone: the new file is in place, and what was swapped in is the backup of
// the file it replaced.
void SwappedFreshFile(int slot, const char* other, const char* pending);
// Called before the fresh file of `slot` is renamed to `name`, shown as `shown`: the
// clean-up looks for it under `name` then, and, as above, only while `pending` is there.
// Called again with its old name, shown and an empty `pending` when the rename failed.
void RenamedFreshFile(int slot, const char* name, const char* shown, const char* pending);

// The terminal settings that are put back if the run ends while they are changed.
// Async-signal-safe, so that a job-control handler may call them too (with the signals
// above held back, as a handler installed by this program has them).
void RegisterTerminal(int fd, const termios& saved);
void ForgetTerminal();

// Writes the line that names a fresh file the run could not remove, `shown` as it is,
// and why (one write(2), so that a signal handler may call it too).
void ReportUnremovable(const char* shown, int error);

// Ends the process at once by `signal_number`, as its default action would, without a
// core file: the signal gets its default action back (SIGPIPE, which the program ignores,
// so that a writer into a pipe whose reader has gone ends as such a writer does by
// default), and is unblocked and raised.
[[noreturn]] void EndBySignal(int signal_number);

// Removes every fresh file that is not in place, as the handlers would. Called at the end
// of each run, after its report, so that nothing of one run reaches the next; a run's
// question has put the terminal back by then, as its raw mode ended.
void UndoWhatTheRunLeft();

// Restores and removes what is registered, then ends the process at once: for the
// out-of-memory handler, which cannot return.
[[noreturn]] void ExitAfterCleanup(int status);

}  // namespace zarvo::platform
