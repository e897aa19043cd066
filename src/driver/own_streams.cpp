#include "driver/own_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/config_file_name.h"
#include "messages.h"
#include "textio/diagnostic_text.h"
#include "textio/io_error.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// Only a regular file can be a configuration file that a run reads.
bool IsRegularFile(platform::FileSystem& fs, int fd, platform::FileStatus* status) {
  return fs.StatusOf(fd, status) == 0 && S_ISREG(status->mode);
}

// What the configuration file of `directory` is, as a run would find it; `exists` false
// when there is none, or it cannot be looked at (its run says why). `path` names it.
platform::FileStatus ConfigFileIn(platform::FileSystem& fs, const std::string& directory,
                                  std::string* path) {
  platform::FileStatus entry;
  platform::Descriptor folder;
  std::string name;
  if (fs.OpenFolder(directory.empty() ? "." : directory, &folder) != 0 ||
      FindConfigFileName(fs, folder.get(), &name) != 0 ||
      fs.StatusAt(folder.get(), name, &entry) != 0) {
    return {};
  }
  *path = PathIn(directory, name);
  if (!S_ISLNK(entry.mode)) return entry;
  std::string target;
  if (fs.ResolvePath(*path, &target) != 0 || fs.StatusAt(AT_FDCWD, target, &entry) != 0) {
    return {};
  }
  return entry;
}

// Standard output and error as far as they are regular files, which a configuration
// file can be; `exists` false for one that is not.
struct StreamFiles {
  platform::FileStatus output;
  platform::FileStatus error;

  explicit StreamFiles(platform::FileSystem& fs) {
    if (!IsRegularFile(fs, STDOUT_FILENO, &output)) output = {};
    if (!IsRegularFile(fs, STDERR_FILENO, &error)) error = {};
  }
  bool Any() const { return output.exists || error.exists; }
  OwnStream Which(const platform::FileStatus& file) const {
    const bool into_output = platform::SameFile(output, file);
    const bool into_error = platform::SameFile(error, file);
    if (into_output) return into_error ? OwnStream::kBoth : OwnStream::kOutput;
    return into_error ? OwnStream::kError : OwnStream::kNone;
  }
};

int RefusedStatus(const Request& request) { return request.check ? kCannotConvert : 1; }

void SayRefused(OwnStream stream, const std::string& path) {
  // Standard error that is the file takes no line either, also when standard output is.
  if (stream == OwnStream::kOutput) {
    WriteDiagnostic(messages::kOutputIsTheFile, {{"file", Quoted(path)}});
  }
}

}  // namespace

OwnStream StreamThatIs(platform::FileSystem& fs, const platform::FileStatus& file) {
  return StreamFiles(fs).Which(file);
}

int RefuseOwnStreams(platform::FileSystem& fs, const Request& request,
                     const std::vector<std::string>& directories) {
  const StreamFiles streams(fs);
  if (!streams.Any()) return 0;  // a terminal or a pipe, as mostly
  const std::vector<std::string> here = {""};
  int status = 0;
  for (const std::string& directory : directories.empty() ? here : directories) {
    std::string path;
    const OwnStream stream = streams.Which(ConfigFileIn(fs, directory, &path));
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
