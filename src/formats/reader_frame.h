#pragma once

// What every reader of an older layout does around its own lines: it opens the file that
// the version check found, through the run's record, writes its console line, reads with
// the loss list of -v at hand, and closes the file, whose code tells a file that changed
// while it was read.

#include <string_view>

#include "driver/conversions.h"
#include "formats/losses.h"
#include "textio/line_reader.h"

namespace zarvo {

// Reads the configuration file of `run` with `read(LineReader&, LossList&)` after writing
// `message`. Gives no failure, the open's (with no message written), or the close's:
// the one that stopped the reading, or kChanged.
template <typename Read>
Failure ReadConfigFile(const RunRecord& run, std::string_view message, Read read) {
  LineReader file(run.fs, run.asked.read_buffer_size, run.line_ends);
  if (Failure failure = file.OpenForReading(run.found)) return failure;
  Say(run, message);
  LossList losses(run, file);
  read(file, losses);
  return file.CloseFile();
}

}  // namespace zarvo
