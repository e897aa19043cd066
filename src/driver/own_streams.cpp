#include "driver/own_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/failure_report.h"
#include "messages.h"
#include "textio/config_file.h"
#include "textio/diagnostic_text.h"
#include "textio/io_error.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// The standard stream `fd` as far as it is a regular file, which a configuration file
// can be: `exists` false for one that is not. A stream that cannot be looked at is not
// the file either: a run finds out what it is when it writes a line there.
platform::FileStatus RegularFileOf(platform::FileSystem& fs, int fd) {
  platform::FileStatus status;
  if (fs.StatusOf(fd, &status) != 0) return {};
  return S_ISREG(status.mode) ? status : platform::FileStatus{};
}

// What the configuration file of `directory` is, as a run would find it (see
// FindConfigFile), whether or not it can be opened; `exists` false when there is none
// or it is no regular file, and when its folder cannot be looked at (its run says why).
// `path` names it.
platform::FileStatus ConfigFileIn(platform::FileSystem& fs, const std::string& directory,
                                  std::string* path) {
  std::string name;
  platform::FoundFile found;
  const Failure failure = FindConfigFile(fs, directory, &name, &found);
  if (failure && failure.about == About::kFolder) return {};
  *path = PathIn(directory, name);
  return S_ISREG(found.status.mode) ? found.status : platform::FileStatus{};
}

int RefusedStatus(const Request& request) { return request.check ? kCannotConvert : 1; }

void SayRefused(OwnStream stream, const std::string& path) {
  // Standard error that is the file takes no line either, also when standard output is.
  if (stream == OwnStream::kOutput) {
    WriteDiagnostic(messages::kOutputIsTheFile, {{"file", Quoted(path)}});
  }
}

}  // namespace

OwnStream StreamThatIs(const StandardStreamFiles& streams, const platform::FileStatus& file) {
  const bool into_output = platform::SameFile(streams.output, file);
  const bool into_error = platform::SameFile(streams.error, file);
  if (into_output) return into_error ? OwnStream::kBoth : OwnStream::kOutput;
  return into_error ? OwnStream::kError : OwnStream::kNone;
}

StandardStreamFiles LookAtStandardStreams(platform::FileSystem& fs) {
  return {.output = RegularFileOf(fs, STDOUT_FILENO), .error = RegularFileOf(fs, STDERR_FILENO)};
}

int RefuseOwnStreams(platform::FileSystem& fs, const StandardStreamFiles& streams,
                     const Request& request, const std::vector<std::string>& directories) {
  // A terminal or a pipe, as mostly.
  if (!streams.output.exists && !streams.error.exists) return 0;
  const std::vector<std::string> here = {""};
  int status = 0;
  for (const std::string& directory : directories.empty() ? here : directories) {
    std::string path;
    const OwnStream stream = StreamThatIs(streams, ConfigFileIn(fs, directory, &path));
    if (stream == OwnStream::kNone) continue;
    SayRefused(stream, path);
    status = RefusedStatus(request);
  }
  return status;
}

int RefuseOwnStream(RunRecord& run, OwnStream stream) {
  run.writes_into_itself = true;
  SayRefused(stream, ConfigPath(run));
  return RefusedStatus(run.asked);
}

}  // namespace zarvo
