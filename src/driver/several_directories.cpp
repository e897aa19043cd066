#include "driver/several_directories.h"

#include "driver/converter.h"
#include "driver/failure_report.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/file_system.h"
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

// One directory's run in a child process. A child that cannot be started is reported,
// and its directory counts as failed with the system's error number as it is: EAGAIN
// from fork is a limit on processes, not a file that changed.
platform::RunEnd RunOne(const Request& request, const std::function<int(const Request&)>& run_in) {
  platform::RunEnd end = platform::RunInChild([&] { return run_in(request); });
  if (end.status >= 0) return end;
  WriteDiagnostic(messages::kCannotStartRun, {{"directory", Quoted(*request.directory)},
                                              {"reason", platform::ErrorText(end.start_error)}});
  end.status = end.start_error;
  return end;
}

// Standard output failed, in a run or in the lines around them: one report, which
// names the directories converted so far, and the end of the whole run.
[[noreturn]] void EndAtConsoleFailure(const Request& request, int error,
                                      const std::vector<std::string>& converted) {
  EndRunWithFailure(FatalFailure(error, IoSite::kConsole),
                    {.reporting = request.check ? Reporting::kCheck : Reporting::kRun,
                     .converted_directories = &converted});
}

}  // namespace

int RunInEach(platform::FileSystem& fs, const Request& request,
              const std::vector<std::string>& directories,
              const std::function<int(const Request&)>& run_in) {
  const platform::JobControl one_job;
  // The lines of the frame go where the runs' transcript goes: nowhere with --check.
  const RunRecord frame(fs, request);
  std::vector<std::string> converted;
  const auto stop_if_console_failed = [&] {
    if (const int error = platform::ConsoleError()) EndAtConsoleFailure(request, error, converted);
  };
  ShowBanner(frame);
  int status = 0;
  for (const std::string& directory : directories) {
    Say(frame, FillMessage(messages::kDirectoryHeader, {{"directory", Escaped(directory)}}));
    stop_if_console_failed();
    Request one = request;
    one.directory = directory;
    const platform::RunEnd end = RunOne(one, run_in);
    if (end.new_file_in_place) converted.push_back(directory);
    if (end.console_error != 0) EndAtConsoleFailure(request, end.console_error, converted);
    // As xargs stops at a command that a signal ended: no later directory is touched.
    if (end.by_signal || end.status == platform::kBreakStatus) return end.status;
    status = Combined(request, status, end.status);
    Say(frame, "");
  }
  stop_if_console_failed();
  return status;
}

}  // namespace zarvo
