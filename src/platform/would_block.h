#pragma once

// A descriptor that another program left non-blocking (a shared standard output, say)
// is written as a blocking one would be: a write that would block waits until the
// descriptor takes more.

#include <errno.h>
#include <poll.h>

namespace zarvo::platform {

// True when a write to `fd` that failed with `error` is to be made again: it was
// interrupted, or it would have blocked and `fd` now takes more. poll wakes on POLLERR
// and POLLHUP too, and the next write then tells the error (EPIPE).
inline bool WriteAgainAfterWaiting(int fd, int error) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd wait{fd, POLLOUT, 0};
  return poll(&wait, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace zarvo::platform
