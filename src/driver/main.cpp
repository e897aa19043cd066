// zarvo-convert: brings a board's Zarvo.Cfg to the 2.00 layout.

#include <optional>
#include <string>
#include <utility>

#include "driver/command_line.h"
#include "driver/converter.h"
#include "driver/failure_report.h"
#include "driver/layouts.h"
#include "driver/output_target.h"
#include "driver/out_of_memory.h"
#include "driver/own_streams.h"
#include "driver/run_record.h"
#include "driver/several_directories.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "textio/diagnostic_text.h"
#include "textio/io_error.h"
#include "textio/message_text.h"

namespace {

using namespace zarvo;

// Enters the directory the command line names, from `start` when it is given (each of
// several directories is named from where the program was started); false, after saying
// why, when it cannot. An empty name fails here too: a script's unset variable must not
// mean "right here".
bool EnterDirectory(const std::string& directory, const StartingDirectory* start) {
  int error = 0;
  if (start != nullptr) {
    error = start->error != 0 ? start->error : platform::ReturnToDirectory(start->folder.get());
  }
  if (error == 0) error = platform::ChangeDirectory(directory);
  if (error == 0) return true;
  WriteDiagnostic(messages::kCannotEnter,
                  {{"directory", Quoted(directory)}, {"reason", platform::ErrorText(error)}});
  return false;
}

// The run of one directory, or of the current one, through `fs`; of one of several when
// `start` is given, after the runs whose questions left `answer_left`.
RunEnd RunIn(platform::FileSystem& fs, const StandardStreamFiles& streams, const Request& request,
             bool output_was_closed, const StartingDirectory* start = nullptr,
             platform::LineEndLeft answer_left = platform::LineEndLeft::kNone) {
  const Frame frame = start == nullptr ? Frame::kBannerAndEnd : Frame::kNone;
  // -o's FILE is named from the directory the program was started in.
  OutputTarget output = OpenOutputTarget(fs, request.output, output_was_closed);
  RunRecord run(fs, request);
  run.output = std::move(output);
  run.streams = streams;
  run.answer_left = answer_left;
  const bool entered = !request.directory || EnterDirectory(*request.directory, start);
  if (!entered && !request.check) return {.status = kUsageStatus, .answer_left = answer_left};
  // A check's line for a directory it cannot enter is its result as any other line is.
  int status = entered ? RunConverter(run, frame) : JudgeUnenteredDirectory(run);
  // After the report, and while the run's folder is still open.
  platform::UndoWhatTheRunLeft();
  const RunEnd end{.status = status,
                   .new_file_in_place = platform::NewFileInPlace(),
                   .ending = run.ending,
                   .answer_left = run.answer_left};
  // The transcript is part of the result: a console that could not take it is a failure,
  // and its report says whether the new file is in place. One of several directories'
  // runs leaves that to the frame, which stops there and reports once for all of them.
  const int error = platform::ConsoleError();
  if (error == 0 || frame == Frame::kNone || run.ended_by) return end;
  const std::string path = end.new_file_in_place ? SavedPath(run) : std::string();
  return {
      .status = EndRunWithFailure(
          FatalFailure(error, IoSite::kConsole),
          {.config = path, .replaced = end.new_file_in_place, .reporting = ReportingOf(run.asked)}),
      .new_file_in_place = end.new_file_in_place};
}

// --help, --version and the command line's errors have no file to speak of.
int EndWithConsole(int status) {
  const int error = platform::ConsoleError();
  if (error == 0) return status;
  return EndRunWithFailure(FatalFailure(error, IoSite::kConsole), {});
}

int Execute(platform::FileSystem& fs, const CommandLine& command, bool output_was_closed) {
  switch (command.action) {
    case Action::kHelp:
      platform::WriteLine(FillMessage(messages::kUsageText, {{"layouts", LayoutNames()}}));
      return EndWithConsole(0);
    case Action::kVersion:
      platform::WriteLine(messages::kVersion);
      return EndWithConsole(0);
    case Action::kUsageError:
      platform::WriteErrorLine(command.error);
      platform::WriteErrorLine(messages::kTryHelp);
      return kUsageStatus;
    case Action::kRun:
      break;
  }
  // Before anything is written, the banner included.
  const StandardStreamFiles streams = LookAtStandardStreams(fs);
  if (const int refused = RefuseOwnStreams(fs, streams, command.request, command.directories)) {
    return refused;
  }
  if (command.directories.size() > 1) {
    return RunInEach(
        fs, command.request, command.directories,
        [&fs, &streams, output_was_closed](const Request& request, const StartingDirectory& start,
                                           platform::LineEndLeft answer_left) {
          return RunIn(fs, streams, request, output_was_closed, &start, answer_left);
        });
  }
  Request request = command.request;
  if (!command.directories.empty()) request.directory = command.directories.front();
  return RunIn(fs, streams, request, output_was_closed).status;
}

}  // namespace

int main(int argc, char** argv) {
  bool output_was_closed = false;
  // Without the three streams the run is not safe: it ends with the system's error
  // number, with nowhere to say why.
  if (const int error = platform::OpenStandardStreams(&output_was_closed)) return error;
  platform::InstallSignalHandlers(messages::kCannotRemoveUnfinished);
  // Running out of memory gives a check's status wherever it comes, also while the
  // command line is read.
  const bool looks_like_check = LooksLikeCheck(argc, argv);
  InstallOutOfMemoryHandler(looks_like_check ? Reporting::kCheck : Reporting::kRun);
  const CommandLine command = ParseCommandLine(argc, argv);
  if (command.request.check != looks_like_check) {
    InstallOutOfMemoryHandler(ReportingOf(command.request));
  }
  // The one place that names the real file system: every step below is handed it.
  return Execute(platform::PosixFileSystem(), command, output_was_closed);
}
