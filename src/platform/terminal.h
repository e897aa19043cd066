#pragma once

// One key press from standard input, for the creation dialogue.

namespace zarvo::platform {

// Waits for one key and gives its first byte, or -1 when standard input ends or fails.
// On a terminal the key is read raw and unechoed; a key typed ahead is the answer; the
// rest of a function or cursor key's escape sequence is read and dropped; the settings
// are restored before it returns (and by the signal handlers if the run ends meanwhile).
// Elsewhere (a pipe, a file) it reads one byte.
int ReadKeyPress();

}  // namespace zarvo::platform
