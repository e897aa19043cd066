#pragma once

// One key press from standard input, for the creation dialogue.

namespace zarvo::platform {

// Waits for one key and gives its first byte, or -1 when standard input ends (`*error`
// 0) or fails (`*error` the errno value).
// On a terminal the key is read raw and unechoed; a key typed ahead is the answer; the
// rest of a function or cursor key's escape sequence is read and dropped; the settings
// are restored before it returns (and by the signal handlers if the run ends meanwhile).
// Ctrl-Z gives the terminal back as it was and stops the process; `fg` makes it raw
// again and the wait goes on (after `bg` the terminal is left alone until `fg`).
// Elsewhere (a pipe, a file) it reads one byte. Standard input in non-blocking mode is
// waited on with poll.
int ReadKeyPress(int* error);

}  // namespace zarvo::platform
