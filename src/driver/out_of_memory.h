#pragma once

// Running out of memory as a failure like any other: the run-time error report with code
// 12 (ENOMEM) and one line in plain words, and what the run left undone removed. The
// handler cannot return, so it ends the process itself, from texts made when it was
// armed: it may not allocate.

#include <string_view>

#include "driver/failure_report.h"
#include "textio/io_error.h"

namespace zarvo {

// Arms the handler. Once the new configuration file is in place, the report says so and
// the run ends with 0: the save is done. A --check run ends with 2; it replaces nothing.
void InstallOutOfMemoryHandler(Reporting reporting = Reporting::kRun);

// While it lives, running out of memory in a --check run writes after the report the
// check's line for the file at `path` (escaped, as the line begins): it could not be
// read. Made now, for the handler, which may not allocate.
class CheckLineOnOutOfMemory {
 public:
  explicit CheckLineOnOutOfMemory(std::string_view path);
  ~CheckLineOnOutOfMemory();
  CheckLineOnOutOfMemory(const CheckLineOnOutOfMemory&) = delete;
  CheckLineOnOutOfMemory& operator=(const CheckLineOnOutOfMemory&) = delete;
};

// While it lives, running out of memory ends the run of several directories that
// `progress` follows: the report names the directory in hand, those whose new file is in
// place and those not looked at yet, and the status is 12 (2 with --check), or 0 when it
// came in the last directory after its new file was in place. `progress` must outlive it.
class ReportProgressOnOutOfMemory {
 public:
  explicit ReportProgressOnOutOfMemory(const Progress& progress);
  ~ReportProgressOnOutOfMemory();
  ReportProgressOnOutOfMemory(const ReportProgressOnOutOfMemory&) = delete;
  ReportProgressOnOutOfMemory& operator=(const ReportProgressOnOutOfMemory&) = delete;
};

}  // namespace zarvo
