#pragma once

// The run of several directories, one after another in this process, as a tool that
// takes many files works through them: each directory's run is the run that the program
// makes in it alone (its own file, checks, notes, backup and question), entered from the
// directory the program was started in, while the banner comes once and before each run
// a header names the directory. Nothing of one run reaches the next. The status is that
// of the first directory whose run did not give 0.

#include <functional>
#include <string>
#include <vector>

#include "driver/closing_line.h"
#include "driver/run_record.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace zarvo {

// The directory the program was started in, which each directory is entered from: open
// (O_PATH), or the errno value of why it could not be opened.
struct StartingDirectory {
  platform::Descriptor folder;
  int error = 0;
};
StartingDirectory OpenStartingDirectory();

// How a directory's run ended: its status, whether its new file is in place, how the
// closing line counts it when its status is 0, and what its question (or an earlier
// one's) left of its answer's line for the next.
struct RunEnd {
  int status = 0;
  bool new_file_in_place = false;
  RunEnding ending = RunEnding::kFailed;
  platform::LineEndLeft answer_left = platform::LineEndLeft::kNone;
};

// Runs `run_in` for each of `directories`, in their order: given `request` with that
// directory, the starting directory and what the earlier runs' questions left of their
// answers' lines, it makes the directory's run (entering it, and without the banner and
// the closing empty line, which come from here) and gives how it ended. After the last
// directory's empty line, one line counts how each directory's run ended (see
// closing_line.h). A failure ends only that directory's run; a standard output that fails
// ends the whole run with one report. An ending signal ends the program where it comes, or, held
// after a rename, once that directory's lines are written. With --check, no banner and
// no header: the status is 2 when any directory's status was other than 0 and 1, else 1
// when any was 1, else 0. `fs` is the run's file system, which the frame's record
// carries as every run's does.
using RunOfOne =
    std::function<RunEnd(const Request&, const StartingDirectory&, platform::LineEndLeft)>;
int RunInEach(platform::FileSystem& fs, const Request& request,
              const std::vector<std::string>& directories, const RunOfOne& run_in);

}  // namespace zarvo
