#pragma once

// For the whole-program tests: other processes as /proc shows them (which one works in a
// folder, its parent, its state), and waits for a state that another process brings
// about, bounded by a generous deadline that only a failing test reaches, never for a
// fixed time.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace zarvo::testing {

// The bound of every wait for another process: long enough for a busy machine, reached
// only when the state never comes.
inline constexpr std::chrono::seconds kWaitBound{30};

// Checks `state` until it holds; false if it does not within `bound`.
bool WaitUntil(const std::function<bool()>& state,
               std::chrono::steady_clock::duration bound = kWaitBound);

// The id of a process whose working directory is `folder`, or -1 when there is none;
// with `executable`, only a process that runs that program (not a shell or a tracer that
// started it there).
pid_t ProcessWorkingIn(const std::string& folder, const std::string& executable = "");

// Waits until a process works in `folder` and gives it; -1 only after the bound.
pid_t WaitForProcessIn(const std::string& folder);

// Waits until no process works in `folder`; false only after the bound.
bool NoneWorksIn(const std::string& folder);

// The parent of `pid`, as /proc says; -1 when `pid` is gone.
pid_t ParentOf(pid_t pid);

// The state letter of `pid` as /proc shows it ('S' sleeping, 'T' stopped, ...), or 0
// when it has gone.
char StateOf(pid_t pid);

// Waits until `pid` is in `state`; false only after the bound.
bool WaitForState(pid_t pid, char state);

// True when `pid` has ended: gone, or a zombie whose status its parent has not taken.
bool HasEnded(pid_t pid);

// True when `pid` is blocked in a wait for a descriptor (poll, select, or a write or read
// that blocks), as /proc/PID/syscall tells; where that file cannot be read (a kernel
// without it, a process this one may not look into), when it sleeps at all.
bool BlockedInAWait(pid_t pid);

}  // namespace zarvo::testing
