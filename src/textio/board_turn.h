#pragma once

// Runs that may write to one board take turns: each holds an exclusive lock of the
// folder its file is in from before the file is read until the run has ended, so that
// no run reads, backs up or replaces the file while another is between those steps. The
// lock is taken without waiting: a run that finds the board taken ends at once, and a
// new run may succeed once the other has ended. It goes with its descriptor, so a run
// killed outright frees it too.

#include "platform/file_system.h"
#include "textio/io_error.h"

namespace zarvo {

// Takes the turn on `folder` (a descriptor of the board's folder, O_PATH or not) through
// `fs`: held until `folder` is closed, or for an O_PATH one by `*turn`, until that is
// closed. Gives no failure when the turn is taken, and none either where the folder
// cannot be locked (a file system without such locks, or a folder this process may not
// read), `*turn` then closed: such a run goes on as if it were alone. Gives kBoardTaken
// while another run holds the board, else the errno value of what failed.
Failure TakeTurn(platform::FileSystem& fs, int folder, platform::Descriptor* turn);

}  // namespace zarvo
