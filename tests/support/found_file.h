#pragma once

// For the unit tests of the layers below the driver: a file found and opened as a run
// finds its configuration file, by the one finder (see textio/config_file.h).

#include <string>

#include "platform/file_system.h"
#include "textio/config_file.h"

namespace zarvo::testing {

// `name` in the current folder, found through `fs` (see FindFile); gives its failure's
// code (see ExitCodeOf), 0 when it was found.
inline int FindInCurrentFolder(platform::FileSystem& fs, const std::string& name,
                               platform::FoundFile* found) {
  return ExitCodeOf(FindFile(fs, name, found));
}

}  // namespace zarvo::testing
