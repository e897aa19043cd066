#include "textio/backup.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/signals.h"
#include "textio/diagnostic_text.h"

namespace zarvo {
namespace {

// A failure of the backup's is about the backup, but for the old file that changed: that
// is the configuration file.
Failure AboutTheBackup(Failure failure) {
  if (!failure.Is(FailureKind::kChangedMeanwhile)) failure.about = About::kBackup;
  return failure;
}

}  // namespace

std::string BackupFile::PathOf(std::string_view name) const { return PathBeside(target_, name); }

// The old file under a fresh name: a hard link of the open file, or, where this process
// cannot link a descriptor, of its name, checked to be the file that was read.
Failure BackupFile::LinkOldFile() {
  const int folder = target_.folder.get();
  std::string name = BackupNameOf(target_) + ".XXXXXX";
  name_.Prepare(target_.folder_path, name);
  platform::SignalBlock block;  // registered in the same step as it is made
  int error = fs_.LinkUnique(target_.file.get(), folder, &name);
  if (error == ENOENT) {
    error = fs_.LinkNameUnique(folder, target_.name, &name);
    if (error == ENOENT) return FailureOf(FailureKind::kChangedMeanwhile);
  }
  if (error != 0) return SystemFailure(error);
  // Registered as what it holds, which a link made by name may not be the file read.
  platform::FileStatus linked;
  if (const int status_error = fs_.StatusAt(folder, name, &linked)) {
    (void)fs_.Remove(folder, name);  // just made, by this run: nobody else's
    return SystemFailure(status_error);
  }
  name_.Take(folder, name, linked);
  // The name held another file by now: `name_` removes the link.
  return platform::SameFile(linked, target_.status) ? Failure{}
                                                    : FailureOf(FailureKind::kChangedMeanwhile);
}

// Makes the copy's file, `in_place` under the ".bak" name itself (EEXIST when that is
// taken), else under a fresh name, and registers it.
int BackupFile::MakeCopyFile(bool in_place, const std::string& pending,
                             platform::Descriptor* file) {
  const int folder = target_.folder.get();
  const std::string backup = BackupNameOf(target_);
  std::string name = in_place ? backup : backup + ".XXXXXX";
  name_.Prepare(target_.folder_path, name);
  platform::SignalBlock block;  // registered in the same step as it is made
  int fd = -1;
  const int error = in_place ? fs_.CreateExclusive(folder, name, kPrivateMode, &fd)
                             : fs_.CreateUnique(folder, &name, kPrivateMode, &fd);
  if (error != 0) return error;
  *file = platform::Descriptor(fd);
  const int status_error = name_.TakeMade(folder, name, fd);
  // Under the ".bak" name, it stays once the new file is in place.
  if (in_place) name_.WaitOn(pending);
  in_place_ = in_place;
  return status_error;
}

// The old file, as a copy where the file system has no hard links: a first backup
// straight under the ".bak" name, since such a file system often has no rename that
// replaces nothing either; beside an older one, or one that appeared meanwhile (another
// run's), under a fresh name.
Failure BackupFile::CopyOldFile(const std::string& pending) {
  platform::FileStatus older;
  if (const int error = fs_.StatusAt(target_.folder.get(), BackupNameOf(target_), &older)) {
    return SystemFailure(error);
  }
  platform::Descriptor file;
  int made = older.exists ? EEXIST : MakeCopyFile(true, pending, &file);
  if (made == EEXIST) made = MakeCopyFile(false, pending, &file);
  if (made != 0) return SystemFailure(made);
  const int fd = file.get();
  if (const int error = fs_.CopyContent(target_.file.get(), fd)) return SystemFailure(error);
  // The access before the sync, as for the new file.
  KeptAccess kept;
  if (Failure failure = GiveOldAccess(fs_, target_, fd, &kept)) {
    // Nothing is replaced, and no report: the backup's copy is not the new file.
    failure.site = IoSite::kNone;
    failure.ends_the_run = false;
    return failure;
  }
  unkept_ = std::move(kept.unkept_attributes);
  if (const int error = fs_.Sync(fd)) return SystemFailure(error);
  return SystemFailure(fs_.Close(file.Release()));
}

Failure BackupFile::Make(const std::string& pending) {
  Failure failure = LinkOldFile();
  if (failure.Is(FailureKind::kSystem) && platform::TakesNoLink(failure.error)) {
    failure = CopyOldFile(pending);
  }
  return AboutTheBackup(std::move(failure));
}

// The old file's link as the first ".bak"; kChangedMeanwhile when one appeared meanwhile.
Failure BackupFile::PutFirstBackup(const std::string& pending) {
  const std::string name = BackupNameOf(target_);
  const int error = name_.MoveTo(name, PathOf(name), pending);
  return error == EEXIST ? FailureOf(FailureKind::kChangedMeanwhile) : SystemFailure(error);
}

// The old file's link as the ".bak", swapped with the older one (a link of the same file
// too, when another run put one there: the swap then changes nothing); kChangedMeanwhile
// when that went meanwhile.
Failure BackupFile::SwapOutOlderBackup(const platform::FileStatus& older,
                                       const std::string& pending) {
  if (S_ISDIR(older.mode)) return FailureOf(FailureKind::kIsADirectory);
  const std::string name = BackupNameOf(target_);
  const int error = name_.SwapWith(name, pending);
  if (error == 0) return {};
  if (error == ENOENT) return FailureOf(FailureKind::kChangedMeanwhile);
  if (error != EINVAL && error != ENOSYS) return SystemFailure(error);
  // A file system that cannot swap two names: the older backup goes now, and a failed
  // rename after this leaves the unchanged file as the backup.
  if (const int rename_error = fs_.Rename(target_.folder.get(), name_.name(), name)) {
    return SystemFailure(rename_error);
  }
  // Renamed over a link of the same file (another run's), the fresh name is still there:
  // Drop removes it then, and finds nothing to do otherwise.
  name_.Drop();
  return {};
}

// The older backup is swapped out to the fresh name, so that the fresh name's Drop can
// put it back until the new file is in place.
Failure BackupFile::PutInPlace(const std::string& pending) {
  if (in_place_) return {};  // a first backup's copy, made under the ".bak" name
  for (int attempt = 0; attempt < 3; ++attempt) {
    platform::FileStatus older;
    Failure failure =
        SystemFailure(fs_.StatusAt(target_.folder.get(), BackupNameOf(target_), &older));
    if (!failure) {
      failure = older.exists ? SwapOutOlderBackup(older, pending) : PutFirstBackup(pending);
    }
    // A ".bak" that appeared or went meanwhile is looked at again.
    if (!failure.Is(FailureKind::kChangedMeanwhile)) {
      if (failure) failure.about = About::kBackup;
      return failure;
    }
  }
  // It kept changing: another run's.
  return FailureOf(FailureKind::kChangedMeanwhile, About::kBackup);
}

}  // namespace zarvo
