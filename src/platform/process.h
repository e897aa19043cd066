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
// true when standard output was one of them: a run told to write its new file there
// must not take /dev/null for it.
[[nodiscard]] bool OpenStandardStreams();

// The process's file mode creation mask (umask).
mode_t FileCreationMask();

// Makes `directory` the current one; gives 0 or the errno value.
int ChangeDirectory(const std::string& directory);

// Runs `run` in a child process, as xargs runs a command, and waits until it ends. Gives
// its status as a shell gives it: its exit status, or 128 + N when signal N ended it; or
// -1, with `*error` the errno value, when no child could be started. The child starts
// with this process's signal handlers and ends with _exit(run()), so that nothing of this
// process is flushed or undone twice. While it runs, each ending signal that comes to this
// process is sent on to it (see PassEndingSignalsTo), and once it has ended this process
// ends as that signal ends a run: the call does not come back then.
int RunInChild(const std::function<int()>& run, int* error);

// The system's text for an errno value, such as "No such file or directory".
std::string_view ErrorText(int error);

// The login name of `user`, or "" when it has none.
std::string UserName(uid_t user);

}  // namespace zarvo::platform
