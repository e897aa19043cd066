#pragma once

// One key press from standard input, for the creation dialogue.

namespace zarvo::platform {

// The line end that an answer from a pipe or a file leaves to be taken, by the next
// question of the same call (one board's each, as `yes |` answers them): the one that
// whoever wrote the answers ended it with. A question takes it only as it reads its own
// answer, so none ever waits for a line end.
enum class LineEndLeft : unsigned char {
  kNone,  // before the first question, and after an answer that was LF or the input's end
  kLf,    // after an answer that was CR: one LF
  kAny,   // after any other answer: one CR, LF or CR LF
};

// Waits for one key and gives its first byte, or -1 when standard input ends (`*error`
// 0) or fails (`*error` the errno value). `left` is what the question before it in the
// same call left, and becomes what this one leaves.
// On a terminal the key is read raw and unechoed; a key typed ahead is the answer; the
// rest of a function or cursor key's escape sequence is read and dropped; the settings
// are restored before it returns (and by the signal handlers if the run ends meanwhile).
// Ctrl-Z gives the terminal back as it was and stops the process; `fg` makes it raw
// again and the wait goes on (after `bg` the terminal is left alone until `fg`).
// Elsewhere (a pipe, a file) it reads one byte, after the line end `left` allows, if it
// is there. Standard input in non-blocking mode is waited on with poll.
int ReadKeyPress(LineEndLeft& left, int* error);

}  // namespace zarvo::platform
