#pragma once

// What the tests see of other processes through /proc: which one works in a folder, its
// parent and its state, and waits for a state with a bound that a busy machine never
// reaches, never for a fixed time.

#include <sys/types.h>

#include <string>

namespace zarvo::testing {

// The id of a process whose working directory is `folder`, or -1 when there is none.
pid_t ProcessWorkingIn(const std::string& folder);

// Waits until a process works in `folder` and gives it; -1 only after the bound.
pid_t WaitForProcessIn(const std::string& folder);

// Waits until no process works in `folder`; false only after the bound.
bool NoneWorksIn(const std::string& folder);

// The parent of `pid`, or -1 when it has gone.
pid_t ParentOf(pid_t pid);

// The state letter of `pid` as /proc shows it ('S' sleeping, 'T' stopped, ...), or 0
// when it has gone.
char StateOf(pid_t pid);

// Waits until `pid` is in `state`; false only after the bound.
bool WaitForState(pid_t pid, char state);

}  // namespace zarvo::testing
