#include "driver/config_file_name.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/file_system.h"

namespace zarvo {
namespace {

char FoldAsciiCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

// The file's name in the current folder: kConfigFileName when that entry exists, else
// the best of the folder's names, else kConfigFileName, the name a fresh file gets.
int FindConfigFileName(platform::FileSystem& fs, std::string* name) {
  *name = kConfigFileName;
  platform::FileStatus exact;
  if (const int error = fs.StatusAt(AT_FDCWD, *name, &exact)) return error;
  if (exact.exists) return 0;
  std::string best;
  const int error = fs.VisitNames([&best](std::string_view candidate) {
    if (IsBetterConfigFileName(candidate, best)) best = candidate;
  });
  if (!best.empty()) *name = best;
  return error;
}

// Gives `found` the folder of the file that `name` leads to once every link is followed,
// and the file's name there.
Failure FollowToTargetFolder(platform::FileSystem& fs, const std::string& name,
                             platform::FoundFile* found) {
  std::string path;
  if (const int error = fs.ResolvePath(name, &path)) return SystemFailure(error);
  SplitPath(path, &found->folder_path, &found->name);
  return SystemFailure(fs.OpenFolder(found->folder_path, &found->folder));
}

// What a run says of an entry that is no regular file.
Failure TypeFailure(mode_t mode) {
  return S_ISDIR(mode) ? SystemFailure(EISDIR) : Failure{.kind = FailureKind::kNotRegularFile};
}

// Opens `found->name` in `found->folder`, which `entry` says is a regular file. Whatever
// was put in its place meanwhile is never followed nor waited for; EAGAIN when it is not
// the same file, or not as it was a moment before (the board program rewrites it in
// place, and a file caught just after its truncation would pass for an empty one).
Failure OpenRegularFile(platform::FileSystem& fs, const platform::FileStatus& entry,
                        platform::FoundFile* found) {
  if (const int error = fs.OpenForReading(found->folder.get(), found->name, &found->file)) {
    return error == ELOOP || error == ENOENT ? ChangedFailure() : SystemFailure(error);
  }
  if (const int error = fs.StatusOf(found->file.get(), &found->status)) {
    return SystemFailure(error);
  }
  if (!platform::SameContent(entry, found->status) || !S_ISREG(found->status.mode)) {
    return ChangedFailure();
  }
  return {};
}

}  // namespace

void SplitPath(std::string_view path, std::string* folder, std::string* name) {
  const std::size_t slash = path.rfind('/');
  *folder = slash == 0 ? "/" : std::string(path.substr(0, slash));
  *name = path.substr(slash + 1);
}

bool IsBetterConfigFileName(std::string_view candidate, std::string_view best) {
  if (best == kConfigFileName) return false;
  if (candidate == kConfigFileName) return true;
  return EqualsIgnoringAsciiCase(candidate, kConfigFileName) && (best.empty() || candidate < best);
}

Failure FindFile(platform::FileSystem& fs, const std::string& name, platform::FoundFile* found) {
  *found = platform::FoundFile{};
  // Until the file is open and its folder known, the current folder holds the name.
  if (const int error = fs.OpenFolder(".", &found->folder)) return SystemFailure(error);
  found->name = name;
  platform::FileStatus& entry = found->status;
  if (const int error = fs.StatusAt(found->folder.get(), name, &entry)) {
    return SystemFailure(error);
  }
  if (!entry.exists) return SystemFailure(ENOENT);
  // The name itself is the file: it stays in the current folder. Only a link is followed
  // to the folder of its target.
  if (S_ISLNK(entry.mode)) {
    if (Failure failure = FollowToTargetFolder(fs, name, found)) return failure;
    if (const int error = fs.StatusAt(found->folder.get(), found->name, &entry)) {
      return SystemFailure(error);
    }
    if (!entry.exists) return ChangedFailure();  // moved while it was followed
  }
  // Its type is known before it is opened: opening a FIFO would release its writer, and a
  // device may act on an open alone.
  if (!S_ISREG(entry.mode)) return TypeFailure(entry.mode);
  return OpenRegularFile(fs, platform::FileStatus(entry), found);
}

Failure FindConfigFile(RunRecord& run) {
  if (const int error = FindConfigFileName(run.fs, &run.name)) return SystemFailure(error);
  Failure failure = FindFile(run.fs, run.name, &run.found);
  // The file is in the board's directory unless a link led elsewhere.
  if (run.found.folder_path.empty()) run.found.folder_path = run.asked.directory.value_or("");
  return failure;
}

}  // namespace zarvo
