#pragma once

// For the unit tests of the layers below the driver: a file found and opened as a run
// finds its configuration file, by the driver's own FindFile. The tests may reach up to
// the driver for it; the layers they test never do.

#include <string>

#include "driver/config_file_name.h"
#include "platform/file_system.h"

namespace zarvo::testing {

// `name` in the current folder, found through `fs` (see FindFile); gives its failure's
// code (see ExitCodeOf), 0 when it was found.
inline int FindInCurrentFolder(platform::FileSystem& fs, const std::string& name,
                               platform::FoundFile* found) {
  return ExitCodeOf(FindFile(fs, name, found));
}

}  // namespace zarvo::testing
