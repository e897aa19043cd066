#pragma once

// For the unit tests of the layers below the driver, in a child process (EXPECT_EXIT):
// ends the process as the driver ends a run that a save gave `failure`, so that a test
// sees the whole report of a failure, the clean-up after it, and the status.

#include <unistd.h>

#include "driver/failure_report.h"
#include "platform/signals.h"
#include "textio/replacement_check.h"

namespace zarvo::testing {

// A failure that ends the run is reported about `outcome.config` (the new file in place
// after the folder's sync); any other ends with its code, nothing written.
[[noreturn]] inline void EndAsTheDriverWould(const Failure& failure, Outcome outcome = {}) {
  outcome.replaced = failure.site == IoSite::kSyncDirectory;
  if (failure.ends_the_run) platform::ExitAfterCleanup(EndRunWithFailure(failure, outcome));
  _exit(ExitCodeOf(failure));
}

}  // namespace zarvo::testing
