#include "textio/replacement_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/process.h"
#include "platform/signals.h"
#include "textio/backup.h"

namespace zarvo {
namespace {

// A fresh file that replaces another is made for the owner alone until it has the old
// file's access (kPrivateMode); one of its own is made as any new file is, with the umask
// or the folder's default ACL.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

Failure ReplacementFile::CreateForWriting(const platform::FoundFile& target, Backup backup) {
  backup_ = target.file.is_open() ? backup : Backup::kNo;
  if (Failure failure = CheckReplacement(fs_, target, backup_)) return failure;
  const mode_t mode = target.file.is_open() ? kPrivateMode : kNewFileMode;
  return MakeFreshFile(target, mode, About::kConfig);
}

Failure ReplacementFile::CreateElsewhere(const platform::FoundFile& target,
                                         const platform::FoundFile& read) {
  destination_ = Destination::kElsewhere;
  // A first look, so that a name already taken makes nothing at all; the rename that
  // replaces nothing decides all the same.
  platform::FileStatus entry;
  if (const int error = fs_.StatusAt(target.folder.get(), target.name, &entry)) {
    return SystemFailure(error, About::kOutput);
  }
  if (entry.exists) return FailureOf(FailureKind::kNameTaken, About::kOutput);
  if (!read.file.is_open()) return MakeFreshFile(target, kNewFileMode, About::kOutput);
  // Made without group bits: whom they let in is known only once it is made, with its
  // group, and a descriptor opened meanwhile would keep the access they gave. The umask
  // is applied here too: a default ACL of FILE's folder takes its place in the kernel.
  const mode_t bits =
      read.status.mode & (S_IRWXU | S_IRWXG | S_IRWXO) & ~platform::FileCreationMask();
  if (Failure failure = MakeFreshFile(target, bits & ~mode_t{S_IRWXG}, About::kOutput)) {
    return failure;
  }
  return GiveGroupBits(read, bits & S_IRWXG);
}

// The old file's group bits are about its group: given to another, they would let in
// whoever is in that one. With an access ACL they are its mask, the most that any user
// it names may do, and not what its group may do: so for the old file's ACL, and for one
// the new file took from a default ACL of its folder, whose users the old file may not
// have let in.
Failure ReplacementFile::GiveGroupBits(const platform::FoundFile& read, mode_t group_bits) {
  if (group_bits == 0) return {};
  platform::FileStatus made;
  if (const int error = fs_.StatusOf(fresh_file_.get(), &made)) {
    return SystemFailure(error, About::kOutput);
  }
  bool acl = false;
  if (made.group == read.status.group) {
    if (Failure failure = HasAccessAcl(fs_, read.file.get(), &acl)) return failure;
    if (!acl) {
      if (Failure failure = HasAccessAcl(fs_, fresh_file_.get(), &acl)) {
        failure.about = About::kOutput;
        return failure;
      }
    }
  }
  if (made.group != read.status.group || acl) {
    kept_.group_kept = false;
    return {};
  }
  const mode_t mode = (made.mode & (S_IRWXU | S_IRWXO)) | group_bits;
  return SystemFailure(fs_.ChangeMode(fresh_file_.get(), mode), About::kOutput);
}

void ReplacementFile::WriteToStream(int fd) {
  destination_ = Destination::kStream;
  stream_ = fd;
}

Failure ReplacementFile::MakeFreshFile(const platform::FoundFile& target, mode_t mode,
                                       About about) {
  target_ = &target;
  // FILE of -o may be as long as a name can be: the temporary name keeps only as much of
  // it as leaves room for its suffix.
  constexpr std::string_view kSuffix = ".XXXXXX";
  std::string fresh = target.name.substr(0, NAME_MAX - kSuffix.size()) + std::string(kSuffix);
  fresh_name_.Prepare(target.folder_path, fresh);
  platform::SignalBlock block;  // registered in the same step as it is made
  int fd = -1;
  if (const int error = fs_.CreateUnique(target.folder.get(), &fresh, mode, &fd)) {
    return SystemFailure(error, about);
  }
  fresh_file_ = platform::Descriptor(fd);
  return SystemFailure(fresh_name_.TakeMade(target.folder.get(), fresh, fd), about);
}

void ReplacementFile::Flush() {
  // After a failure nothing more is written: the failure stays the first one.
  if (!failure_) {
    const bool stream = destination_ == Destination::kStream;
    WriteOut(stream ? stream_ : fresh_file_.get(), 0);
  }
  end_ = 0;
}

bool ReplacementFile::WriteOut(int fd, std::size_t done) {
  if (destination_ != Destination::kStream) {
    bool full = false;
    const int error = platform::WriteAllToFile(fs_, fd, buffer_.data() + done, end_ - done, &full);
    if (error == 0 && !full) return true;
    failure_ = FailureAt(IoSite::kWrite, error);
    if (full) failure_.kind = FailureKind::kShortWrite;
    return false;
  }
  while (done < end_) {
    std::size_t written = 0;
    const int error = fs_.Write(fd, buffer_.data() + done, end_ - done, &written);
    if (error != 0) {
      failure_ = FailureAt(IoSite::kWriteOutput, error);
      return false;
    }
    // A pipe may take a part at a time, but one that takes nothing is full.
    if (written == 0) {
      failure_ = FailureAt(IoSite::kWriteOutput, ENOSPC);
      return false;
    }
    done += written;
  }
  return true;
}

Failure ReplacementFile::KeepAccess() {
  Failure failure = GiveOldAccess(fs_, *target_, fresh_file_.get(), &kept_);
  if (failure.ends_the_run) return FailureAt(failure.site, failure.error);
  return failure;
}

Failure ReplacementFile::PutInPlace() {
  const int folder = target_->folder.get();
  const bool replaces = target_->file.is_open();
  BackupFile backup(fs_, *target_);  // dropped on the way out unless it was put in place
  if (backup_ == Backup::kYes) {
    Failure failure = backup.Make(fresh_name_.name());
    backup_unkept_ = std::move(backup.Unkept());
    if (failure) return failure;
  }
  platform::SignalBlock block;
  if (replaces) {
    // The last look, right before anything is replaced.
    if (Failure failure = CheckStillTheFileThatWasRead(fs_, *target_)) return failure;
    if (backup_ == Backup::kYes) {
      if (Failure failure = backup.PutInPlace(fresh_name_.name())) return failure;
    }
    // renameat replaces the entry itself: a link swapped in meanwhile is replaced, never
    // the file it leads to.
    // Should it fail, the clean-up at the run's end swaps the older backup back.
    if (const int error = fs_.Rename(folder, fresh_name_.name(), target_->name)) {
      backup.LeaveForTheEndOfTheRun();
      return FailureAt(IoSite::kRename, error);
    }
  } else if (const int error = RenameIntoAFreeName()) {
    if (error != EEXIST) return FailureAt(IoSite::kRename, error);
    if (destination_ == Destination::kElsewhere) {
      return FailureOf(FailureKind::kNameTaken, About::kOutput);
    }
    return FailureOf(FailureKind::kAppeared);
  }
  fresh_name_.Keep();
  backup.Keep();
  platform::HoldEndingSignalsForTheRest();  // the new file is in place: the run ends with 0
  return {};
}

int ReplacementFile::RenameIntoAFreeName() {
  const int folder = target_->folder.get();
  const int error = fs_.RenameNoReplace(folder, fresh_name_.name(), target_->name);
  if (error != EOPNOTSUPP) return error;
  // A file system with neither a rename that replaces nothing nor hard links: a last look
  // that the name is still free, then a plain rename. A file that appears under the name
  // in the moment between the two is replaced.
  platform::FileStatus entry;
  if (const int status_error = fs_.StatusAt(folder, target_->name, &entry)) return status_error;
  if (entry.exists) return EEXIST;
  return fs_.Rename(folder, fresh_name_.name(), target_->name);
}

Failure ReplacementFile::Commit() {
  Failure failure = WriteAndPutInPlace();
  if (failure.ends_the_run) fresh_name_.LeaveForTheEndOfTheRun();
  return failure;
}

Failure ReplacementFile::WriteAndPutInPlace() {
  Flush();
  if (failure_) return std::move(failure_);
  if (destination_ == Destination::kStream) return {};
  // The old file's access before the sync, which then puts it on the disk with the data.
  if (target_->file.is_open()) {
    if (Failure failure = KeepAccess()) return failure;
  }
  if (const int error = fs_.Sync(fresh_file_.get())) return FailureAt(IoSite::kSync, error);
  const int close_error = fs_.Close(fresh_file_.Release());
  if (close_error != 0) return FailureAt(IoSite::kCloseWriting, close_error);
  if (Failure failure = PutInPlace()) return failure;
  if (const int error = fs_.SyncDirectory(target_->folder.get())) {
    return FailureAt(IoSite::kSyncDirectory, error);
  }
  return {};
}

Failure ReplacementFile::FailureAt(IoSite site, int error) const {
  Failure failure = FatalFailure(error, site);
  // Before the rename, the fresh file is removed at the run's end and the old file was
  // never touched; after it, only the folder's sync is left, and it is about the file
  // now in place. Standard output is no file of the folder's.
  if (destination_ == Destination::kElsewhere) failure.about = About::kOutput;
  if (destination_ != Destination::kStream) {
    const bool replaced = site == IoSite::kSyncDirectory;
    failure.file = PathOf(replaced ? target_->name : fresh_name_.name());
  }
  return failure;
}

}  // namespace zarvo
