#pragma once

// The run from start to end: the banner, the defaults, the version check and dispatch,
// the creation dialogue, and the exit status.

#include "config/configuration.h"
#include "driver/run_record.h"

namespace zarvo {

// What RunConverter writes around the run's own lines: a run of its own writes the banner
// before them and an empty line after; the run of one of several directories writes
// neither, as the banner then comes once before them all, and each directory's lines
// between its header and an empty line (see several_directories.h).
enum class Frame : bool { kNone, kBannerAndEnd };

// The whole run in the current directory, as `run` asks; gives the exit status: 0 on
// every normal path, whatever its outcome, or the code of a file that is there but
// cannot be read or written. A failure that ends the run is reported (see
// failure_report.h), and nothing is written after the report; what the run left to undo
// is then the caller's to undo (platform::UndoWhatTheRunLeft). A --check run writes its
// one line instead of the transcript and gives its CheckStatus.
int RunConverter(RunRecord& run, Frame frame = Frame::kBannerAndEnd);

// The banner: an empty line, the title, the notice, an empty line.
void ShowBanner(const RunRecord& run);

// --check's line for a directory that cannot be entered, after the reason on standard
// error; gives its status.
int JudgeUnenteredDirectory(const RunRecord& run);

// Checks the configuration file's version and converts it, or offers to create one.
// Gives the exit status as RunConverter does; a failure that ends the run stops it where
// it came, and is left in `run.ended_by` for the caller to report.
int CheckAndConvert(RunRecord& run, Configuration& config);

}  // namespace zarvo
