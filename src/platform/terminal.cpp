#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace zarvo::platform {
namespace {

constexpr int kEscape = 27;
// The bytes of one escape sequence arrive together; a lone Escape is followed by none.
constexpr int kSequenceWaitMs = 50;

// For standard input left in non-blocking mode: false when poll itself fails.
bool WaitUntilReadable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  for (;;) {
    if (poll(&waiting, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Gives the next byte, or -1 at the end of the input or, with `*error` set, on a failure.
int ReadByte(int fd, int* error) {
  unsigned char byte;
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got == 0) return -1;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilReadable(fd)) continue;
    *error = errno;
    return -1;
  }
}

// Gives the next byte if one arrives soon, else -1.
int ReadFollowingByte(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, kSequenceWaitMs) != 1) return -1;
  int ignored = 0;  // the key is known by now: the rest of its sequence only goes
  return ReadByte(fd, &ignored);
}

// Drops the rest of "ESC [ parameters final" or "ESC O final", the forms that function
// and cursor keys send.
void DrainEscapeSequence(int fd) {
  const int introducer = ReadFollowingByte(fd);
  if (introducer == 'O') {
    ReadFollowingByte(fd);
  } else if (introducer == '[') {
    for (int byte = ReadFollowingByte(fd); byte >= 0 && !(byte >= 0x40 && byte <= 0x7e);
         byte = ReadFollowingByte(fd)) {
    }
  }
}

// The terminal of the question, shared with the job-control handlers below: plain static
// storage, set up before they are armed. `cooked` holds the settings found at the start,
// which the terminal gets back whenever the program lets go of it.
int question_fd = -1;
termios cooked;
termios raw;
volatile sig_atomic_t raw_applied = 0;

// The handlers below and these two run with every handled signal held back.
void LetGoOfTerminal() {
  if (!raw_applied) return;
  tcsetattr(question_fd, TCSANOW, &cooked);
  raw_applied = 0;
  ForgetTerminal();
}

// After `bg` the terminal belongs to the foreground job: it is left alone, and the next
// read stops this process (SIGTTIN) until `fg` brings it back.
void TakeTerminalIfForeground() {
  if (tcgetpgrp(question_fd) != getpgrp()) return;
  RegisterTerminal(question_fd, cooked);
  tcsetattr(question_fd, TCSANOW, &raw);  // TCSANOW keeps what was typed ahead
  raw_applied = 1;
}

// Ctrl-Z: the shell gets the terminal as it was, and the process stops as it would.
void OnStop(int) {
  const int saved_errno = errno;
  LetGoOfTerminal();
  StopByDefaultAction(SIGTSTP);
  // In an orphaned process group the stop is dropped and no SIGCONT follows.
  TakeTerminalIfForeground();
  errno = saved_errno;
}

// Also after a stop this program did not see (SIGSTOP, SIGTTIN), and after a shell that
// put its own settings back.
void OnContinue(int) {
  const int saved_errno = errno;
  TakeTerminalIfForeground();
  errno = saved_errno;
}

termios RawFrom(const termios& settings) {
  termios result = settings;
  result.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  result.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  result.c_cc[VMIN] = 1;
  result.c_cc[VTIME] = 0;
  return result;
}

// Raw, unechoed input while it lives, kept through Ctrl-Z and `fg`.
class RawMode {
 public:
  explicit RawMode(int fd) {
    SignalBlock block;
    question_fd = fd;
    tcgetattr(fd, &cooked);
    raw = RawFrom(cooked);
    SetSignalAction(SIGCONT, OnContinue, &previous_continue_);
    // A SIGTSTP ignored by the caller stays ignored.
    sigaction(SIGTSTP, nullptr, &previous_stop_);
    catches_stop_ = previous_stop_.sa_handler == SIG_DFL;
    if (catches_stop_) SetSignalAction(SIGTSTP, OnStop, nullptr);
    TakeTerminalIfForeground();
  }
  ~RawMode() {
    SignalBlock block;
    LetGoOfTerminal();
    if (catches_stop_) sigaction(SIGTSTP, &previous_stop_, nullptr);
    sigaction(SIGCONT, &previous_continue_, nullptr);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  struct sigaction previous_stop_ {};
  struct sigaction previous_continue_ {};
  bool catches_stop_ = false;
};

// What an answer that was `byte` (-1: the input's end) leaves for the next question.
LineEndLeft LeftBy(int byte) {
  if (byte == '\n' || byte < 0) return LineEndLeft::kNone;
  return byte == '\r' ? LineEndLeft::kLf : LineEndLeft::kAny;
}

// Whether `byte` is a part of the line end that `left` allows.
bool EndsLine(LineEndLeft left, int byte) {
  if (left == LineEndLeft::kAny) return byte == '\r' || byte == '\n';
  return left == LineEndLeft::kLf && byte == '\n';
}

// An answer from a pipe or a file. After CR, what is left is what an answer of CR
// leaves: so one loop takes a lone CR, a lone LF and CR LF alike.
int ReadAnswerLine(int fd, LineEndLeft& left, int* error) {
  int byte = ReadByte(fd, error);
  while (EndsLine(left, byte)) {
    left = LeftBy(byte);
    byte = ReadByte(fd, error);
  }
  left = LeftBy(byte);
  return byte;
}

}  // namespace

int ReadKeyPress(LineEndLeft& left, int* error) {
  const int fd = STDIN_FILENO;
  *error = 0;
  if (!isatty(fd)) return ReadAnswerLine(fd, left, error);
  RawMode raw_mode(fd);
  const int key = ReadByte(fd, error);
  if (key == kEscape) DrainEscapeSequence(fd);
  return key;
}

}  // namespace zarvo::platform
