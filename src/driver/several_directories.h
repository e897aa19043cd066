#pragma once

// The run of several directories, as `xargs` runs a command for each: each directory's run
// is the run that the program makes in it alone, in a child process of its own (its own
// file, checks, notes, backup, signals and question), while this process, which never
// changes its directory, writes the banner once and before each run a header that names
// the directory. The status is that of the first directory whose run did not give 0.

#include <functional>
#include <string>
#include <vector>

#include "driver/run_record.h"

namespace zarvo {

// Runs `run_in` for each of `directories`, in their order, in a child process: given
// `request` with that directory, it makes the directory's run (entering it, and without
// the banner and the closing empty line, which come from here) and gives its status. A
// fatal failure or a signal that ends only the child ends only that directory's run; an
// ending signal that comes to this process ends the whole run once the child is done
// (see platform::RunInChild). With --check, no banner and no header: the status is 2
// when any directory's status was other than 0 and 1, else 1 when any was 1, else 0.
// `fs` is the run's file system, which the frame's record carries as every run's does.
int RunInEach(platform::FileSystem& fs, const Request& request,
              const std::vector<std::string>& directories,
              const std::function<int(const Request&)>& run_in);

}  // namespace zarvo
