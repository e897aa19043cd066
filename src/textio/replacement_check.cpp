#include "textio/replacement_check.h"

#include <sys/stat.h>

#include <cerrno>

namespace zarvo {
namespace {

// In a folder with the sticky bit, only the entry's owner, the folder's owner and root
// may replace an entry.
Failure CheckMayReplace(platform::FileSystem& fs, int folder, const platform::FileStatus& entry) {
  platform::FileStatus holder;
  if (const int error = fs.StatusOf(folder, &holder)) return SystemFailure(error, About::kBackup);
  if ((holder.mode & S_ISVTX) == 0) return {};
  const uid_t user = fs.EffectiveUser();
  if (user == 0 || user == entry.owner || user == holder.owner) return {};
  return FailureOf(FailureKind::kNotOurs, About::kBackup);
}

// The ".bak" name beside `target` must be one that a backup may take.
Failure CheckBackupName(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  const int folder = target.folder.get();
  if (const int error = fs.StatusAt(folder, BackupNameOf(target), &entry)) {
    return SystemFailure(error, About::kBackup);
  }
  if (!entry.exists) return {};
  if (S_ISDIR(entry.mode)) return FailureOf(FailureKind::kIsADirectory, About::kBackup);
  return CheckMayReplace(fs, folder, entry);
}

}  // namespace

Failure CheckStillTheFileThatWasRead(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  platform::FileStatus now;
  if (const int error = fs.StatusAt(target.folder.get(), target.name, &entry)) {
    return SystemFailure(error);
  }
  if (const int error = fs.StatusOf(target.file.get(), &now)) return SystemFailure(error);
  if (platform::SameFile(entry, target.status) && platform::SameContent(now, target.status)) {
    return {};
  }
  return FailureOf(FailureKind::kChangedMeanwhile);
}

std::string BackupNameOf(const platform::FoundFile& target) { return target.name + ".bak"; }

Failure CheckReplacement(platform::FileSystem& fs, const platform::FoundFile& target,
                         Backup backup) {
  const int folder = target.folder.get();
  if (!target.file.is_open()) {
    platform::FileStatus entry;
    if (const int error = fs.StatusAt(folder, target.name, &entry)) return SystemFailure(error);
    if (entry.exists) return FailureOf(FailureKind::kAppeared);
    return SystemFailure(fs.CheckWritable(folder, "."));
  }
  if (Failure failure = CheckStillTheFileThatWasRead(fs, target)) return failure;
  // The rename over a mount point would fail at the very end.
  bool mounted = false;
  if (const int error = fs.IsMountPoint(folder, target.name, &mounted)) {
    return SystemFailure(error);
  }
  if (mounted) return FailureOf(FailureKind::kMountPoint);
  if (const int error = fs.CheckWritable(folder, target.name)) return SystemFailure(error);
  if (const int error = fs.CheckWritable(folder, ".")) return SystemFailure(error);
  // Only root may give a file away.
  const uid_t user = fs.EffectiveUser();
  if (user != 0 && user != target.status.owner) return FailureOf(FailureKind::kOwnerNotKept);
  return backup == Backup::kYes ? CheckBackupName(fs, target) : Failure{};
}

}  // namespace zarvo
