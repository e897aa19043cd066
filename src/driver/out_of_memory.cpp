#include "driver/out_of_memory.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <new>
#include <string_view>

#include "messages.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// The handler's storage, made when it is armed: the handler may not allocate, nor may
// the arming, where allocations fail from the first. The longest line of a single
// directory, the out-of-memory line with the new file in place, is 85 characters; the
// line of several directories, which names any number of them, is written out through a
// buffer as it is made.
struct OutOfMemoryReport {
  ReportLine runtime_error_line, unchanged_line, replaced_line;
  std::string_view runtime_error, unchanged, replaced;
  int status = ENOMEM;  // what the run ends with while the old file is unchanged
  const Progress* progress = nullptr;
  std::array<char, 4096> stream;
  // --check's line for the file in hand; empty until it is known.
  std::array<char, 4 * 4096 + 128> check_line_text;
  std::string_view check_line;
};
OutOfMemoryReport out_of_memory_report;

// The line of several directories, with `in_place` for the one in hand; gives the
// status.
int WriteProgressLine(OutOfMemoryReport& report, const Progress& progress, bool in_place) {
  const std::size_t in_hand = progress.in_hand;
  const bool last = in_hand + 1 == progress.directories.size();
  ErrorLineStream line(report.stream);
  AppendDiagnosticBy(line, last ? messages::kOutOfMemoryInLast : messages::kOutOfMemoryIn,
                     [&](TextSink& out, std::string_view name) {
                       if (name == "directory") {
                         AppendQuoted(out, progress.directories[in_hand]);
                       } else if (name == "outcome") {
                         AppendWhatBecameOfThem(out, progress, in_place);
                       } else {
                         AppendDirectories(out, progress,
                                           [in_hand](std::size_t n) { return n > in_hand; });
                       }
                     });
  line.End();
  return in_place && last ? 0 : report.status;
}

void OnOutOfMemory() {
  OutOfMemoryReport& report = out_of_memory_report;
  const bool in_place = platform::NewFileInPlace();
  platform::WriteErrorLine(report.runtime_error);
  int status = in_place ? 0 : report.status;
  if (const Progress* progress = report.progress) {
    // Once its run has ended, the directory in hand says itself whether its new file is
    // in place: the hold that told it has ended.
    const bool in_hand_in_place = in_place || progress->converted[progress->in_hand];
    status = WriteProgressLine(report, *progress, in_hand_in_place);
  } else {
    platform::WriteErrorLine(in_place ? report.replaced : report.unchanged);
  }
  if (!report.check_line.empty()) platform::WriteLine(report.check_line);
  platform::ExitAfterCleanup(status);
}

}  // namespace

void InstallOutOfMemoryHandler(Reporting reporting) {
  OutOfMemoryReport& report = out_of_memory_report;
  report.status = reporting == Reporting::kCheck ? kCannotConvert : ENOMEM;
  report.runtime_error = RuntimeErrorLine(report.runtime_error_line, ENOMEM, IoSite::kMemory);
  report.unchanged = DiagnosticLineInto(report.unchanged_line, messages::kOutOfMemory);
  report.replaced = DiagnosticLineInto(report.replaced_line, messages::kOutOfMemoryReplaced);
  std::set_new_handler(OnOutOfMemory);
}

CheckLineOnOutOfMemory::CheckLineOnOutOfMemory(std::string_view path) {
  OutOfMemoryReport& report = out_of_memory_report;
  report.check_line =
      FillMessageInto(report.check_line_text, messages::kCheckUnreadable, {{"path", path}});
}

CheckLineOnOutOfMemory::~CheckLineOnOutOfMemory() { out_of_memory_report.check_line = {}; }

ReportProgressOnOutOfMemory::ReportProgressOnOutOfMemory(const Progress& progress) {
  out_of_memory_report.progress = &progress;
}

ReportProgressOnOutOfMemory::~ReportProgressOnOutOfMemory() {
  out_of_memory_report.progress = nullptr;
}

}  // namespace zarvo
