#include "driver/several_directories.h"

#include "driver/converter.h"
#include "messages.h"
#include "platform/file_system.h"
#include "platform/process.h"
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

// One directory's run in a child process; a child that cannot be started is reported,
// and its directory counts as failed with the system's error number as it is: EAGAIN
// from fork is a limit on processes, not a file that changed.
int RunOne(const Request& request, const std::function<int(const Request&)>& run_in) {
  int error = 0;
  const int status = platform::RunInChild([&] { return run_in(request); }, &error);
  if (status >= 0) return status;
  WriteDiagnostic(messages::kCannotStartRun, {{"directory", Quoted(*request.directory)},
                                              {"reason", platform::ErrorText(error)}});
  return error;
}

}  // namespace

int RunInEach(const Request& request, const std::vector<std::string>& directories,
              const std::function<int(const Request&)>& run_in) {
  // The lines of the frame go where the runs' transcript goes: nowhere with --check.
  const RunRecord frame(platform::PosixFileSystem(), request);
  ShowBanner(frame);
  int status = 0;
  for (const std::string& directory : directories) {
    Say(frame, FillMessage(messages::kDirectoryHeader, {{"directory", Escaped(directory)}}));
    Request one = request;
    one.directory = directory;
    status = Combined(request, status, RunOne(one, run_in));
    Say(frame, "");
  }
  return status;
}

}  // namespace zarvo
