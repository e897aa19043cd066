#include "textio/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/file_system.h"
#include "textio/diagnostic_text.h"

namespace zarvo {
namespace {

char FoldAsciiCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

}  // namespace

namespace {

// The best of the names in `folder` (see IsBetterConfigFileName) into `*best`, empty for
// none. Gives 0 or the errno value of the listing.
int BestNameIn(platform::FileSystem& fs, int folder, std::string* best) {
  best->clear();
  return fs.VisitNames(folder, [best](std::string_view candidate) {
    if (IsBetterConfigFileName(candidate, *best)) *best = candidate;
  });
}

// Gives `found` the folder of the file that `path` (from the current folder) leads to
// once every link is followed, and the file's name there.
Failure FollowToTargetFolder(platform::FileSystem& fs, const std::string& link,
                             platform::FoundFile* found) {
  std::string path;
  if (const int error = fs.ResolvePath(link, &path)) return SystemFailure(error);
  SplitPath(path, &found->folder_path, &found->name);
  return SystemFailure(fs.OpenFolder(found->folder_path, &found->folder));
}

// What a run says of an entry that is no regular file.
Failure TypeFailure(mode_t mode) {
  return FailureOf(S_ISDIR(mode) ? FailureKind::kIsADirectory : FailureKind::kNotRegularFile);
}

// Opens the entry `found->name` of `found->folder` as it is, without reading it, into
// `*entry`, and gives `found->status` what it is (`exists` false for no entry at all).
// The failure of a look or an open through the entry's descriptor, `error`: ENOENT
// there is a name moved while it was opened, since a file system that finds a file by
// its name (FUSE's high-level ones) has none for one replaced since the entry was opened.
Failure UnlessGoneMeanwhile(int error) {
  return error == ENOENT ? FailureOf(FailureKind::kMovedWhileOpened) : SystemFailure(error);
}

// A failure of the open itself is about `about`.
Failure OpenEntry(platform::FileSystem& fs, platform::FoundFile* found,
                  platform::Descriptor* entry, About about = About::kConfig) {
  found->status = platform::FileStatus{};
  if (const int error = fs.OpenEntry(found->folder.get(), found->name, entry)) {
    return error == ENOENT ? Failure{} : SystemFailure(error, about);
  }
  return UnlessGoneMeanwhile(fs.StatusOf(entry->get(), &found->status));
}

// Opens for reading the regular file that `entry` holds, as `looked` says it was: through
// the descriptor itself, so that whatever was put under the name meanwhile is never
// opened. Where that cannot be done (no proc file system), the name is opened again,
// never through a link nor waiting at the open: kMovedWhileOpened then when it no longer holds
// the file that was looked at. Either way kMovedWhileOpened when the file is not as it was a
// moment before (the board program rewrites it in place, and a file caught just after
// its truncation would pass for an empty one).
Failure OpenRegularFile(platform::FileSystem& fs, const platform::Descriptor& entry,
                        const platform::FileStatus& looked, platform::FoundFile* found) {
  int error = fs.OpenThrough(entry.get(), &found->file);
  if (error == EOPNOTSUPP) {
    error = fs.OpenForReading(found->folder.get(), found->name, &found->file);
    if (error == ELOOP) return FailureOf(FailureKind::kMovedWhileOpened);
  }
  if (error != 0) return UnlessGoneMeanwhile(error);
  if (const int status_error = fs.StatusOf(found->file.get(), &found->status)) {
    return SystemFailure(status_error);
  }
  if (!platform::SameContent(looked, found->status) || !S_ISREG(found->status.mode)) {
    return FailureOf(FailureKind::kMovedWhileOpened);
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

namespace {

// Starts `found` as `directory`'s folder, opened, which holds the name until the file is
// open and its folder known.
Failure OpenFolderOf(platform::FileSystem& fs, const std::string& directory,
                     platform::FoundFile* found) {
  *found = platform::FoundFile{};
  found->folder_path = directory;
  const int error = fs.OpenFolder(directory.empty() ? "." : directory, &found->folder);
  return SystemFailure(error, About::kFolder);
}

// FindFile, in the folder that `found` holds open, for `found->name`; a failure to open
// its entry is about `about`.
Failure FindInFolder(platform::FileSystem& fs, platform::FoundFile* found,
                     About about = About::kConfig) {
  // The entry is opened first and looked at through its descriptor, so that what is
  // looked at is what is opened.
  platform::Descriptor entry;
  if (Failure failure = OpenEntry(fs, found, &entry, about)) return failure;
  if (!found->status.exists) return FailureOf(FailureKind::kNoFile);
  // The name itself is the file: it stays in its folder. Only a link is followed to the
  // folder of its target.
  if (S_ISLNK(found->status.mode)) {
    const std::string link = PathIn(found->folder_path, found->name);
    if (Failure failure = FollowToTargetFolder(fs, link, found)) return failure;
    if (Failure failure = OpenEntry(fs, found, &entry)) return failure;
    // Moved, or made a link, while it was followed.
    if (!found->status.exists || S_ISLNK(found->status.mode)) {
      return FailureOf(FailureKind::kMovedWhileOpened);
    }
  }
  // Its type is known before it is opened: opening a FIFO would release its writer, and a
  // device may act on an open alone.
  if (!S_ISREG(found->status.mode)) return TypeFailure(found->status.mode);
  return OpenRegularFile(fs, entry, platform::FileStatus(found->status), found);
}

}  // namespace

Failure FindFile(platform::FileSystem& fs, const std::string& name, platform::FoundFile* found,
                 const std::string& directory) {
  if (Failure failure = OpenFolderOf(fs, directory, found)) return failure;
  found->name = name;
  return FindInFolder(fs, found);
}

Failure FindConfigFile(platform::FileSystem& fs, const std::string& directory, std::string* name,
                       platform::FoundFile* found) {
  if (Failure failure = OpenFolderOf(fs, directory, found)) return failure;
  *name = found->name = kConfigFileName;
  // The look for the name itself is the first into the folder: a folder that cannot be
  // searched fails it.
  Failure failure = FindInFolder(fs, found, About::kFolder);
  if (!failure.Is(FailureKind::kNoFile)) return failure;
  // No entry of the name itself: one under another case of it, where the folder has one.
  std::string best;
  if (const int error = BestNameIn(fs, found->folder.get(), &best)) {
    return SystemFailure(error, About::kFolder);
  }
  // The name itself, listed now, came after it was looked for: it is not taken.
  if (best.empty() || best == kConfigFileName) return failure;
  *name = found->name = best;
  return FindInFolder(fs, found);
}

}  // namespace zarvo
