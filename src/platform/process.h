#pragma once

// What the process needs from the system before and around a run: standard descriptors
// that are open, the folder to work in, a child process for each run of several, and the
// system's text for an error number. Signals and the clean-up on the way out are in
// platform/signals.h.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace zarvo::platform {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed. Otherwise the file
// opened next would get that number, and console lines would be written into it. Gives
// true when standard output was one of them: /dev/null stands there for reading only,
// so that every console line written there fails as on a closed descriptor (EBADF), and
// a run told to write its new file there must not take /dev/null for it.
[[nodiscard]] bool OpenStandardStreams();

// The process's file mode creation mask (umask).
mode_t FileCreationMask();

// Makes `directory` the current one; gives 0 or the errno value.
int ChangeDirectory(const std::string& directory);

// How a run in a child process ended, as the process that started it saw it.
struct RunEnd {
  // As a shell gives it: the exit status, or 128 + N when signal N ended the run; -1
  // when no child could be started, with `start_error` fork's errno value.
  int status = -1;
  int start_error = 0;
  bool by_signal = false;
  // The errno value of the run's first failed write to standard output, or 0.
  int console_error = 0;
  // True when the run put a new configuration file in place.
  bool new_file_in_place = false;
};

// While it lives, the several directories' runs are one job for the shell: a stop
// (Ctrl-Z, SIGTTIN, SIGTTOU) that comes to this process is passed on to the run in hand,
// and this process stops once that run has stopped, or at once when there is none; when
// it is continued, so is the run. A stop signal that was ignored at the start stays so.
class JobControl {
 public:
  JobControl();
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;
};

// Runs `run` in a child process, as xargs runs a command, and waits until it ends. The
// child starts with this process's ending-signal handlers and the job-control signals at
// their defaults, ends with _exit(run()) so that nothing of this process is flushed or
// undone twice, and ends by a signal too when this process ends, however it ends. While
// it runs, each ending signal that comes to this process is sent on to it (see
// PassEndingSignalsTo), and once it has ended this process ends as that signal ends a
// run: the call does not come back then. When the run ended by a signal or with
// kBreakStatus, the terminal's settings from before it are put back first.
RunEnd RunInChild(const std::function<int()>& run);

// In a child of RunInChild, notes for the process that started it how the run ends:
// whether standard output failed and whether the new file is in place. Async-signal-
// safe; called on each way out of the run (see ExitAfterCleanup).
void NoteHowTheRunEnds();

// The system's text for an errno value, such as "No such file or directory".
std::string_view ErrorText(int error);

// The login name of `user`, or "" when it has none.
std::string UserName(uid_t user);

}  // namespace zarvo::platform
