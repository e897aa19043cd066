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
// `message`. Gives 0, the open's code (with no message written), or the close's.
template <typename Read>
IoErrorCode ReadConfigFile(const RunRecord& run, std::string_view message, Read read) {
  LineReader file(run.fs, run.asked.read_buffer_size, run.line_ends);
  if (const IoErrorCode error = file.OpenForReading(run.found, ConfigPath(run), run.ReportingAsked())) return error;
  Say(run, message);
  LossList losses(run);
  read(file, losses);
  return file.CloseFile();
}

}  // namespace zarvo
