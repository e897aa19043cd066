#include "textio/replacement_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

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

// kAppendOnlyOrImmutable, about `about`, for an entry with `flags` that no rename may
// replace, remove or move, as the save would meet it at its end; nothing where the file
// system does not say.
Failure CheckFlags(const platform::InodeFlags& flags, About about) {
  if (!flags.immutable && !flags.append_only) return {};
  return FailureOf(FailureKind::kAppendOnlyOrImmutable, about);
}

// The ".bak" name beside `target` must be one that a backup may take: the swap or the
// rename that puts the backup there replaces what it holds.
Failure CheckBackupName(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  const int folder = target.folder.get();
  const std::string name = BackupNameOf(target);
  if (const int error = fs.StatusAt(folder, name, &entry)) {
    return SystemFailure(error, About::kBackup);
  }
  if (!entry.exists) return {};
  if (S_ISDIR(entry.mode)) return FailureOf(FailureKind::kIsADirectory, About::kBackup);
  if (Failure failure = CheckMayReplace(fs, folder, entry)) return failure;
  platform::InodeFlags flags;
  if (const int error = fs.FlagsAt(folder, name, &flags)) {
    return SystemFailure(error, About::kBackup);
  }
  if (Failure failure = CheckFlags(flags, About::kBackup)) return failure;
  return flags.mount_point ? FailureOf(FailureKind::kMountPoint, About::kBackup) : Failure{};
}

// The folder must take the new file's rename: write access, and not append-only, where
// no entry can be renamed or removed (an immutable one gives EPERM at the access).
Failure CheckFolder(platform::FileSystem& fs, int folder) {
  if (const int error = fs.CheckWritable(folder, ".")) return SystemFailure(error);
  platform::InodeFlags flags;
  if (const int error = fs.FlagsAt(folder, ".", &flags)) return SystemFailure(error);
  return CheckFlags(flags, About::kConfig);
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
    return CheckFolder(fs, folder);
  }
  if (Failure failure = CheckStillTheFileThatWasRead(fs, target)) return failure;
  platform::InodeFlags flags;
  if (const int error = fs.FlagsAt(folder, target.name, &flags)) return SystemFailure(error);
  // The rename over a mount point would fail at the very end.
  if (flags.mount_point) return FailureOf(FailureKind::kMountPoint);
  // An immutable file gives EPERM at the access too; an append-only one may be written,
  // but not replaced.
  if (const int error = fs.CheckWritable(folder, target.name)) return SystemFailure(error);
  if (Failure failure = CheckFlags(flags, About::kConfig)) return failure;
  if (Failure failure = CheckFolder(fs, folder)) return failure;
  // Only root may give a file away.
  const uid_t user = fs.EffectiveUser();
  if (user != 0 && user != target.status.owner) return FailureOf(FailureKind::kOwnerNotKept);
  return backup == Backup::kYes ? CheckBackupName(fs, target) : Failure{};
}

}  // namespace zarvo
