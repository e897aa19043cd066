#include "textio/replacement_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace zarvo {
namespace {

platform::FileSystem& Fs() { return platform::CurrentFileSystem(); }

// A fresh file that replaces another is made for the owner alone until it has the old
// file's access; one of its own is made as any new file is, with the umask or the
// folder's default ACL.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kNewFileMode = 0666;

// False when the name in the folder no longer holds the file that was read, unchanged.
bool StillTheFileThatWasRead(const platform::FoundFile& target) {
  platform::FileStatus entry;
  platform::FileStatus now;
  if (Fs().StatusAt(target.folder.get(), target.name, &entry) != 0) return false;
  if (Fs().StatusOf(target.file.get(), &now) != 0) return false;
  return platform::SameFile(entry, target.status) && platform::SameContent(now, target.status);
}

// What failed while a file was given the old file's access, and where.
struct AccessFailure {
  int error = 0;
  IoSite site = IoSite::kChangeOwner;
};

// Gives `fd` the owner, group, permission bits and access ACL of the file that `old`
// found. Where the group cannot be kept, `*group_kept` turns false and the file keeps no
// group bits: the old group's bits, or an ACL's mask, would open it to whatever group it
// has now. An owner that cannot be kept fails with EPERM at kChangeOwner.
AccessFailure GiveOldAccess(const platform::FoundFile& old, int fd, bool* group_kept) {
  const platform::FileStatus& was = old.status;
  platform::FileStatus now;
  if (const int error = Fs().StatusOf(fd, &now)) return {error, IoSite::kChangeOwner};
  if (now.owner != was.owner) {
    const int error = Fs().ChangeOwner(fd, was.owner, was.group);
    // EINVAL: an owner that a user namespace does not map.
    if (error != 0) return {error == EINVAL ? EPERM : error, IoSite::kChangeOwner};
  } else if (now.group != was.group) {
    // Anyone may give a file a group they belong to, and only that.
    const int error = Fs().ChangeOwner(fd, static_cast<uid_t>(-1), was.group);
    if (error == EPERM) *group_kept = false;
    if (error != 0 && error != EPERM) return {error, IoSite::kChangeOwner};
  }
  // The ACL before the bits: the bits set an inherited ACL's mask, which would open the
  // file to the users that ACL names until it is gone.
  const int acl_source = *group_kept ? old.file.get() : -1;
  if (const int error = Fs().CopyAccessAcl(acl_source, fd)) {
    return {error, IoSite::kCopyAccessAcl};
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  const mode_t mode = was.mode & (*group_kept ? 07777 : 07707);
  if (const int error = Fs().ChangeMode(fd, mode)) return {error, IoSite::kChangeMode};
  return {};
}

}  // namespace

IoErrorCode CheckReplacement(const platform::FoundFile& target) {
  const int folder = target.folder.get();
  if (!target.file.is_open()) {
    platform::FileStatus entry;
    if (const int error = Fs().StatusAt(folder, target.name, &entry)) return error;
    if (entry.exists) return kFileChanged;
    return static_cast<IoErrorCode>(Fs().CheckWritable(folder, "."));
  }
  if (!StillTheFileThatWasRead(target)) return kFileChanged;
  if (const int error = Fs().CheckWritable(folder, target.name)) return error;
  if (const int error = Fs().CheckWritable(folder, ".")) return error;
  // Only root may give a file away.
  const uid_t user = Fs().EffectiveUser();
  if (user != 0 && user != target.status.owner) return EPERM;
  return 0;
}

void FreshName::Take(int folder, const std::string& name) {
  folder_ = folder;
  name_ = name;
  slot_ = platform::RegisterFreshFile(folder, name_.c_str());
}

void FreshName::Drop() {
  if (name_.empty()) return;
  platform::SignalBlock block;
  const int error = Fs().Remove(folder_, name_);
  if (error != 0 && error != ENOENT) platform::ReportUnremovable(name_.c_str(), error);
  platform::ForgetFreshFile(slot_);
  name_.clear();
}

void FreshName::Keep() {
  platform::ForgetFreshFile(slot_);
  name_.clear();
}

IoErrorCode ReplacementFile::CreateForWriting(const platform::FoundFile& target,
                                              std::string_view name, Backup backup) {
  ForgetConfigurationReplaced(name);
  if (const IoErrorCode refusal = CheckReplacement(target)) return refusal;
  target_ = &target;
  name_ = name;
  backup_ = target.file.is_open() ? backup : Backup::kNo;
  std::string fresh = target.name + ".XXXXXX";
  const mode_t mode = target.file.is_open() ? kPrivateMode : kNewFileMode;
  fresh_name_.Prepare(fresh.size());
  platform::SignalBlock block;  // registered in the same step as it is made
  int fd = -1;
  if (const int error = Fs().CreateUnique(target.folder.get(), &fresh, mode, &fd)) return error;
  fresh_file_ = platform::Descriptor(fd);
  fresh_name_.Take(target.folder.get(), fresh);
  return 0;
}

void ReplacementFile::Flush() {
  for (std::size_t done = 0; done < end_;) {
    std::size_t written = 0;
    if (const int error =
            Fs().Write(fresh_file_.get(), buffer_.data() + done, end_ - done, &written)) {
      Fail(IoSite::kWrite, error);
    }
    // A write that stores less than it was given has met a full disk.
    if (written < end_ - done) {
      FatalIoError(kDiskFull, IoSite::kWrite, Failure(fresh_name_.name()));
    }
    done += written;
  }
  end_ = 0;
}

IoErrorCode ReplacementFile::KeepAccess() {
  const AccessFailure failure = GiveOldAccess(*target_, fresh_file_.get(), &group_kept_);
  if (failure.error == 0) return 0;
  if (failure.error == EPERM && failure.site == IoSite::kChangeOwner) return EPERM;
  Fail(failure.site, failure.error);
}

// The old file under a fresh name, as a copy where the file system has no hard links.
int ReplacementFile::CopyOldFile(FreshName& copy) {
  const int folder = target_->folder.get();
  std::string name = BackupName() + ".XXXXXX";
  copy.Prepare(name.size());
  int fd = -1;
  {
    platform::SignalBlock block;
    if (const int error = Fs().CreateUnique(folder, &name, kPrivateMode, &fd)) return error;
    copy.Take(folder, name);
  }
  platform::Descriptor file(fd);
  if (const int error = Fs().CopyContent(target_->file.get(), fd)) return error;
  if (const int error = Fs().Sync(fd)) return error;
  bool group_kept = true;
  if (const AccessFailure failure = GiveOldAccess(*target_, fd, &group_kept); failure.error) {
    return failure.error;
  }
  return Fs().Close(file.Release());
}

IoErrorCode ReplacementFile::MakeBackup(FreshName& backup) {
  const int folder = target_->folder.get();
  int error = 0;
  {
    platform::SignalBlock block;
    std::string name = BackupName() + ".XXXXXX";
    backup.Prepare(name.size());
    error = Fs().LinkUnique(target_->file.get(), folder, &name);
    if (error == 0) backup.Take(folder, name);
  }
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) error = CopyOldFile(backup);
  return static_cast<IoErrorCode>(error);
}

// Call inside a SignalBlock, right before the configuration's own rename.
IoErrorCode ReplacementFile::PutBackupInPlace(FreshName& backup) {
  const int folder = target_->folder.get();
  const std::string name = BackupName();
  platform::FileStatus older;
  if (const int error = Fs().StatusAt(folder, name, &older)) return static_cast<IoErrorCode>(error);
  // Renamed over a link of the same file, the fresh name would stay: it goes instead.
  if (platform::SameFile(older, target_->status)) return 0;
  if (const int error = Fs().Rename(folder, backup.name(), name)) {
    return static_cast<IoErrorCode>(error);
  }
  backup.Keep();
  return 0;
}

IoErrorCode ReplacementFile::PutInPlace() {
  const int folder = target_->folder.get();
  const bool replaces = target_->file.is_open();
  FreshName backup;  // removed on the way out unless it was put in place
  if (backup_ == Backup::kYes) {
    if (const IoErrorCode error = MakeBackup(backup)) return error;
  }
  platform::SignalBlock block;
  if (replaces) {
    // The last look, right before anything is replaced.
    if (!StillTheFileThatWasRead(*target_)) return kFileChanged;
    if (backup_ == Backup::kYes) {
      if (const IoErrorCode error = PutBackupInPlace(backup)) return error;
    }
    // renameat replaces the entry itself: a link swapped in meanwhile is replaced, never
    // the file it leads to.
    if (const int error = Fs().Rename(folder, fresh_name_.name(), target_->name)) {
      Fail(IoSite::kRename, error);
    }
  } else if (const int error = Fs().RenameNoReplace(folder, fresh_name_.name(), target_->name)) {
    if (error == EEXIST) return kFileChanged;
    Fail(IoSite::kRename, error);
  }
  fresh_name_.Keep();
  NoteConfigurationReplaced(name_);
  platform::HoldEndingSignalsForTheRest();  // the new file is in place: the run ends with 0
  return 0;
}

IoErrorCode ReplacementFile::Commit() {
  Flush();
  if (const int error = Fs().Sync(fresh_file_.get())) Fail(IoSite::kSync, error);
  if (target_->file.is_open()) {
    if (const IoErrorCode refusal = KeepAccess()) return refusal;
  }
  const int close_error = Fs().Close(fresh_file_.Release());
  if (close_error != 0) Fail(IoSite::kCloseWriting, close_error);
  if (const IoErrorCode refusal = PutInPlace()) return refusal;
  if (const int error = Fs().SyncDirectory(target_->folder.get())) {
    Fail(IoSite::kSyncDirectory, error);
  }
  return 0;
}

IoFailure ReplacementFile::Failure(std::string_view file) const {
  return {.file = file, .config = name_, .config_exists = target_->file.is_open()};
}

void ReplacementFile::Fail(IoSite site, int error) {
  // Before the rename, the fresh file is removed on the way out and the old file was
  // never touched; after it, only the folder's sync is left, and it is about the file
  // now in place.
  const bool replaced = site == IoSite::kSyncDirectory;
  IoFailure failure = Failure(replaced ? std::string_view(target_->name) : fresh_name_.name());
  failure.replaced = replaced;
  FatalIoError(CodeForErrno(site, error), site, failure);
}

}  // namespace zarvo
