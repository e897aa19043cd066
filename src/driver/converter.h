#pragma once

// The run from start to end: the banner, the defaults, the version check and dispatch,
// the creation dialogue, and the exit status.

#include <cstddef>

#include "config/configuration.h"
#include "textio/line_reader.h"

namespace zarvo {

// The whole run in the current directory; gives the exit status: 0 on every normal path,
// whatever its outcome, or the code of a file that is there but cannot be read or
// written. A fatal failure does not come back (see io_error.h).
int RunConverter();

void ShowBanner();

// Checks the configuration file's version and converts it, or offers to create one.
// Gives the exit status as RunConverter does. The fuzz targets pass a tiny buffer.
int CheckAndConvert(Configuration& config, std::size_t read_buffer_size = kDefaultReadBufferSize);

}  // namespace zarvo
