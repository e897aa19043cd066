#include "textio/board_turn.h"

#include <cerrno>

namespace zarvo {
namespace {

// Some network and FUSE file systems keep no such locks; a folder that cannot be read
// cannot be opened for one. Neither stops a run that would go on alone.
bool CannotBeLocked(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EBADF || error == EACCES;
}

}  // namespace

Failure TakeTurn(platform::FileSystem& fs, int folder, platform::Descriptor* turn) {
  const int error = fs.LockFolder(folder, turn);
  if (error == EWOULDBLOCK) return {.kind = FailureKind::kBoardTaken};
  return CannotBeLocked(error) ? Failure{} : SystemFailure(error);
}

}  // namespace zarvo
