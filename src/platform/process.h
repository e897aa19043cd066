#pragma once

// The process's ways out. Whatever ends the run (a normal end, a fatal error, Ctrl-C,
// SIGTERM or SIGHUP) first undoes what must not outlive it: the terminal's settings are
// restored and a half-written fresh file is removed. The signal handlers do only that,
// with async-signal-safe calls, and end the process.

#include <termios.h>

#include <string>
#include <string_view>

namespace zarvo::platform {

// The exit status after Ctrl-C.
inline constexpr int kBreakStatus = 255;

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed. Otherwise the file
// opened next would get that number, and console lines would be written into it.
void OpenStandardStreams();

// Ctrl-C ends the run with kBreakStatus; SIGTERM and SIGHUP end it as the signal would;
// SIGPIPE and SIGXFSZ are ignored, so that a closed standard output or the file-size
// limit is a failed write, not a silent death.
void InstallSignalHandlers();

// Holds back Ctrl-C, SIGTERM and SIGHUP while it lives, so that a file is never made or
// renamed without being registered or forgotten in the same step.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// The fresh file that is removed if the run ends before it is renamed into place. The
// path is copied; one at a time. Call both inside a SignalBlock.
void RegisterFreshFile(const char* path);
void ForgetFreshFile();

// The terminal settings that are put back if the run ends while they are changed.
void RegisterTerminal(int fd, const termios& saved);
void ForgetTerminal();

// Restores and removes what is registered, then ends the process at once.
[[noreturn]] void ExitAfterCleanup(int status);

// For fuzzing, where a fatal error must not end the process: ExitAfterCleanup calls
// `handler` after the cleanup instead of ending the process. It must not return.
void SetExitHandler(void (*handler)(int status));

// Closes `fd`, a file that has just been replaced, in a short-lived child process.
// Freeing a removed file's blocks is done at its last close, and for a gigabyte it can
// keep a file system busy for half a second; the child lets it happen after this run
// has ended. The child keeps nothing else open, so no pipe or terminal waits for it.
// Without a child, `fd` is closed here.
void CloseInBackground(int fd);

// Makes `directory` the current one; gives 0 or the errno value.
int ChangeDirectory(const std::string& directory);

// The system's text for an errno value, such as "No such file or directory".
std::string_view ErrorText(int error);

}  // namespace zarvo::platform
