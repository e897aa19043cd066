/*
 * Gathers the pieces of a line into an iovec array and hands them to writev together, resuming
 * after a short write until every byte is out. Both output streams share this path, but only a
 * failure on standard output is remembered, in first_stdout_error. Later successes do not clear
 * it, so ConsoleError can be asked once, after the last line.
 */
#include "platform/console.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/would_block.h"

namespace zarvo::platform {
namespace {

int first_stdout_error = 0;

// Gives 0 when every byte was written, otherwise the errno value of the failure.
int WriteAll(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t written = writev(fd, parts, count);
    if (written < 0) {
      if (WriteAgainAfterWaiting(fd, errno)) continue;
      return errno;
    }
    auto left = static_cast<std::size_t>(written);
    // A short write can end inside a part: with parts of 5, 3 and 1 bytes and 6 written, the first
    // is dropped and the second moves on by 1, leaving 2. The >= also drops empty parts.
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return 0;
}

int WriteLineTo(int fd, std::string_view text, std::string_view more) {
  char line_end = '\n';
  iovec parts[] = {{const_cast<char*>(text.data()), text.size()},
                   {const_cast<char*>(more.data()), more.size()},
                   {&line_end, 1}};
  return WriteAll(fd, parts, 3);
}

}  // namespace

void WriteLine(std::string_view text, std::string_view more) {
  const int error = WriteLineTo(STDOUT_FILENO, text, more);
  if (first_stdout_error == 0) first_stdout_error = error;
}

void WriteErrorLine(std::string_view text, std::string_view more) {
  WriteLineTo(STDERR_FILENO, text, more);  // nowhere left to report a failure to
}

void WriteErrorPart(std::string_view text) {
  iovec part{const_cast<char*>(text.data()), text.size()};
  WriteAll(STDERR_FILENO, &part, 1);  // nowhere left to report a failure to
}

void WriteTranscriptLine(Transcript to, std::string_view text, std::string_view more) {
  switch (to) {
    case Transcript::kStandardOutput:
      WriteLine(text, more);
      break;
    case Transcript::kStandardError:
      WriteErrorLine(text, more);
      break;
    case Transcript::kNowhere:
      break;
  }
}

int ConsoleError() { return first_stdout_error; }

}  // namespace zarvo::platform
