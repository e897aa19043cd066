#include "driver/several_directories.h"

#include "driver/converter.h"
#include "driver/failure_report.h"
#include "driver/out_of_memory.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// The status of all the runs so far, given the next directory's: the first that was not
// 0, or with --check the worst as diff and cmp count it (2 above 1 above 0).
int Combined(const Request& request, int so_far, int next) {
  if (!request.check) return so_far != 0 ? so_far : next;
  const auto rank = [](int status) { return status == 0 || status == 1 ? status : 2; };
  return rank(so_far) > rank(next) ? rank(so_far) : rank(next);
}

// Standard output failed, in a run or in the lines around them: one report, which names
// the directories whose new file is in place, and the end of the whole run.
int EndAtConsoleFailure(const Request& request, int error, const Progress& progress) {
  return EndRunWithFailure(FatalFailure(error, IoSite::kConsole),
                           {.reporting = ReportingOf(request), .progress = &progress});
}

}  // namespace

StartingDirectory OpenStartingDirectory() {
  StartingDirectory start;
  int fd = -1;
  start.error = platform::OpenCurrentDirectory(&fd);
  start.folder = platform::Descriptor(fd);
  return start;
}

int RunInEach(platform::FileSystem& fs, const Request& request,
              const std::vector<std::string>& directories, const RunOfOne& run_in) {
  const StartingDirectory start = OpenStartingDirectory();
  // The lines of the frame go where the runs' transcript goes: nowhere with --check.
  const RunRecord frame(fs, request);
  Progress progress(directories);
  const ReportProgressOnOutOfMemory named_on_out_of_memory(progress);
  RunTally tally;
  platform::LineEndLeft answer_left = platform::LineEndLeft::kNone;
  ShowBanner(frame);
  int status = 0;
  for (std::size_t n = 0; n < directories.size(); ++n) {
    progress.in_hand = n;
    const std::string header =
        FillMessage(messages::kDirectoryHeader, {{"directory", Escaped(directories[n])}});
    // The empty line after the directory before goes with the header.
    if (n == 0) {
      Say(frame, header);
    } else {
      SayAfterAnEmptyLine(frame, header);
    }
    if (const int error = platform::ConsoleError()) {
      return EndAtConsoleFailure(request, error, progress);
    }
    Request one = request;
    one.directory = directories[n];
    const RunEnd end = run_in(one, start, answer_left);
    progress.converted[n] = end.new_file_in_place;
    answer_left = end.answer_left;
    tally.Count(directories[n], end.status == 0 ? end.ending : RunEnding::kFailed);
    if (const int error = platform::ConsoleError()) {
      return EndAtConsoleFailure(request, error, progress);
    }
    // A signal that came while the run held the ending signals after its rename ends the
    // program here, after the directory's last line; no later directory is touched.
    platform::EndTheHold();
    status = Combined(request, status, end.status);
  }
  SayAfterAnEmptyLine(frame, tally.ClosingLine(request.dry_run ? Writes::kNo : Writes::kYes));
  if (const int error = platform::ConsoleError()) {
    return EndAtConsoleFailure(request, error, progress);
  }
  return status;
}

}  // namespace zarvo
