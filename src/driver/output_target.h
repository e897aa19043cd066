#pragma once

// Finds where -o FILE puts the new file, once, from the directory the program was started
// in: main opens FILE's folder before the run enters the board's directory, so that a
// relative FILE means what it meant where the user typed it. Nothing is made there, and
// a folder that cannot be opened does not stop the run: its save is refused with the
// reason (see OutputTarget).

#include <optional>
#include <string>

#include "driver/run_record.h"
#include "platform/file_system.h"

namespace zarvo {

// The target of `output`, the command line's FILE ("-" for standard output; none
// without -o: an empty target). `output_was_closed` says the program started without a
// standard output. FILE's folder is opened through `fs`; an empty FILE gives ENOENT, and
// one that ends in "/" names a folder, not a file: EISDIR.
OutputTarget OpenOutputTarget(platform::FileSystem& fs, const std::optional<std::string>& output,
                              bool output_was_closed);

}  // namespace zarvo
