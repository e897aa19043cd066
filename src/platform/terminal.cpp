#include "platform/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace zarvo::platform {
namespace {

constexpr int kEscape = 27;
// The bytes of one escape sequence arrive together; a lone Escape is followed by none.
constexpr int kSequenceWaitMs = 50;

int ReadByte(int fd) {
  unsigned char byte;
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Gives the next byte if one arrives soon, else -1.
int ReadFollowingByte(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, kSequenceWaitMs) != 1) return -1;
  return ReadByte(fd);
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

// Raw, unechoed input while it lives; TCSANOW keeps what was typed ahead.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    tcgetattr(fd_, &saved_);
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    SignalBlock block;
    RegisterTerminal(fd_, saved_);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() {
    SignalBlock block;
    tcsetattr(fd_, TCSANOW, &saved_);
    ForgetTerminal();
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios saved_;
};

}  // namespace

int ReadKeyPress() {
  const int fd = STDIN_FILENO;
  if (!isatty(fd)) return ReadByte(fd);
  RawMode raw(fd);
  const int key = ReadByte(fd);
  if (key == kEscape) DrainEscapeSequence(fd);
  return key;
}

}  // namespace zarvo::platform
