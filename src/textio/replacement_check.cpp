#include "textio/replacement_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

namespace zarvo {
namespace {

// In a folder with the sticky bit, only the entry's owner, the folder's owner and root
// may replace an entry.
bool MayReplace(platform::FileSystem& fs, int folder, const platform::FileStatus& entry) {
  platform::FileStatus holder;
  if (fs.StatusOf(folder, &holder) != 0 || (holder.mode & S_ISVTX) == 0) return true;
  const uid_t user = fs.EffectiveUser();
  return user == 0 || user == entry.owner || user == holder.owner;
}

// EPERM for an entry that no rename may replace, remove or move (immutable or
// append-only), as the save would meet it at its end; 0 where the file system does not
// say.
int RefusedByFlags(platform::FileSystem& fs, int folder, const std::string& name) {
  platform::InodeFlags flags;
  if (const int error = fs.FlagsAt(folder, name, &flags)) return error;
  return flags.immutable || flags.append_only ? EPERM : 0;
}

// The ".bak" name beside `target` must be one that a backup may take: the swap or the
// rename that puts the backup there replaces what it holds.
Refusal CheckBackupName(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  const int folder = target.folder.get();
  const std::string name = BackupNameOf(target);
  if (const int error = fs.StatusAt(folder, name, &entry)) {
    return {SystemFailure(error), Refused::kBackup};
  }
  if (!entry.exists) return {};
  if (S_ISDIR(entry.mode)) return {SystemFailure(EISDIR), Refused::kBackup};
  if (!MayReplace(fs, folder, entry)) return {SystemFailure(EPERM), Refused::kBackup};
  if (const int error = RefusedByFlags(fs, folder, name)) {
    return {SystemFailure(error), Refused::kBackup};
  }
  bool mounted = false;
  if (const int error = fs.IsMountPoint(folder, name, &mounted)) {
    return {SystemFailure(error), Refused::kBackup};
  }
  return mounted ? Refusal{SystemFailure(EBUSY), Refused::kBackup} : Refusal{};
}

// The folder must take the new file's rename: write access, and not append-only, where
// no entry can be renamed or removed. (An immutable folder gives EPERM at the access.)
Failure CheckFolder(platform::FileSystem& fs, int folder) {
  if (const int error = fs.CheckWritable(folder, ".")) return SystemFailure(error);
  return SystemFailure(RefusedByFlags(fs, folder, "."));
}

}  // namespace

bool StillTheFileThatWasRead(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  platform::FileStatus now;
  if (fs.StatusAt(target.folder.get(), target.name, &entry) != 0) return false;
  if (fs.StatusOf(target.file.get(), &now) != 0) return false;
  return platform::SameFile(entry, target.status) && platform::SameContent(now, target.status);
}

std::string BackupNameOf(const platform::FoundFile& target) { return target.name + ".bak"; }

Refusal CheckReplacement(platform::FileSystem& fs, const platform::FoundFile& target,
                         Backup backup) {
  const int folder = target.folder.get();
  if (!target.file.is_open()) {
    platform::FileStatus entry;
    if (const int error = fs.StatusAt(folder, target.name, &entry)) {
      return {SystemFailure(error)};
    }
    if (entry.exists) return {ChangedFailure()};
    return {CheckFolder(fs, folder)};
  }
  if (!StillTheFileThatWasRead(fs, target)) return {ChangedFailure()};
  // The rename over a mount point would fail at the very end.
  bool mounted = false;
  if (const int error = fs.IsMountPoint(folder, target.name, &mounted)) {
    return {SystemFailure(error)};
  }
  if (mounted) return {SystemFailure(EBUSY)};
  // An immutable file gives EPERM at the access too; an append-only one may be written,
  // but not replaced.
  if (const int error = fs.CheckWritable(folder, target.name)) {
    return {SystemFailure(error)};
  }
  if (const int error = RefusedByFlags(fs, folder, target.name)) {
    return {SystemFailure(error)};
  }
  if (Failure failure = CheckFolder(fs, folder)) return {std::move(failure)};
  // Only root may give a file away.
  const uid_t user = fs.EffectiveUser();
  if (user != 0 && user != target.status.owner) return {SystemFailure(EPERM)};
  return backup == Backup::kYes ? CheckBackupName(fs, target) : Refusal{};
}

}  // namespace zarvo
