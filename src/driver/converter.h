#pragma once

// The run from start to end: the banner, the defaults, the version check and dispatch,
// the creation dialogue, and the exit status.

#include <cstddef>
#include <string>

#include "config/configuration.h"
#include "textio/line_reader.h"

namespace zarvo {

// How the command line asks the run to go.
struct RunOptions {
  bool dry_run = false;  // go as a real run up to the save, then write nothing
  bool backup = false;   // keep the old file as the replaced file's name plus ".bak"
  bool verbose = false;  // list what the 2.00 layout will not keep as it stands
  // The board's directory as the command line named it (the run has entered it), or
  // empty: diagnostics name the files from where the program was started.
  std::string directory{};
  // The readers' buffer; the fuzz targets read with tiny ones.
  std::size_t read_buffer_size = kDefaultReadBufferSize;
};

// The whole run in the current directory; gives the exit status: 0 on every normal path,
// whatever its outcome, or the code of a file that is there but cannot be read or
// written. A fatal failure does not come back (see io_error.h).
int RunConverter(const RunOptions& options);

void ShowBanner();

// Checks the configuration file's version and converts it, or offers to create one.
// Gives the exit status as RunConverter does.
int CheckAndConvert(Configuration& config, const RunOptions& options = {});

}  // namespace zarvo
