#include "textio/replacement_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/signals.h"

namespace zarvo {
namespace {

// A fresh file that replaces another is made for the owner alone until it has the old
// file's access; one of its own is made as any new file is, with the umask or the
// folder's default ACL.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kNewFileMode = 0666;

// False when the name in the folder no longer holds the file that was read, unchanged.
bool StillTheFileThatWasRead(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  platform::FileStatus now;
  if (fs.StatusAt(target.folder.get(), target.name, &entry) != 0) return false;
  if (fs.StatusOf(target.file.get(), &now) != 0) return false;
  return platform::SameFile(entry, target.status) && platform::SameContent(now, target.status);
}

// In a folder with the sticky bit, only the entry's owner, the folder's owner and root
// may replace an entry.
bool MayReplace(platform::FileSystem& fs, int folder, const platform::FileStatus& entry) {
  platform::FileStatus holder;
  if (fs.StatusOf(folder, &holder) != 0 || (holder.mode & S_ISVTX) == 0) return true;
  const uid_t user = fs.EffectiveUser();
  return user == 0 || user == entry.owner || user == holder.owner;
}

// The ".bak" name beside `target` must be one that a backup may take.
Refusal CheckBackupName(platform::FileSystem& fs, const platform::FoundFile& target) {
  platform::FileStatus entry;
  const int folder = target.folder.get();
  if (const int error = fs.StatusAt(folder, BackupNameOf(target), &entry)) {
    return {static_cast<IoErrorCode>(error), Refused::kBackup};
  }
  if (!entry.exists) return {};
  if (S_ISDIR(entry.mode)) return {EISDIR, Refused::kBackup};
  if (!MayReplace(fs, folder, entry)) return {EPERM, Refused::kBackup};
  return {};
}

// The refusal for an error of the backup's: kFileChanged keeps its own meaning.
Refusal BackupRefusal(int error) {
  if (error == kFileChanged) return {kFileChanged};
  return {static_cast<IoErrorCode>(error), Refused::kBackup};
}

}  // namespace

std::string BackupNameOf(const platform::FoundFile& target) { return target.name + ".bak"; }

Refusal CheckReplacement(platform::FileSystem& fs, const platform::FoundFile& target,
                         Backup backup) {
  const int folder = target.folder.get();
  if (!target.file.is_open()) {
    platform::FileStatus entry;
    if (const int error = fs.StatusAt(folder, target.name, &entry)) {
      return {static_cast<IoErrorCode>(error)};
    }
    if (entry.exists) return {kFileChanged};
    return {static_cast<IoErrorCode>(fs.CheckWritable(folder, "."))};
  }
  if (!StillTheFileThatWasRead(fs, target)) return {kFileChanged};
  if (const int error = fs.CheckWritable(folder, target.name)) {
    return {static_cast<IoErrorCode>(error)};
  }
  if (const int error = fs.CheckWritable(folder, ".")) return {static_cast<IoErrorCode>(error)};
  // Only root may give a file away.
  const uid_t user = fs.EffectiveUser();
  if (user != 0 && user != target.status.owner) return {EPERM};
  return backup == Backup::kYes ? CheckBackupName(fs, target) : Refusal{};
}

void FreshName::Prepare(std::string_view folder_path, const std::string& name_template) {
  name_.reserve(name_template.size());
  shown_ = Quoted(PathIn(folder_path, name_template));
}

void FreshName::Take(int folder, const std::string& name) {
  folder_ = folder;
  name_.assign(name);  // into the room Prepare made
  // The random letters and digits that replaced the template's "XXXXXX" need no escape,
  // so they take its place in the shown path, before the closing quote.
  constexpr std::size_t kRandom = 6;
  std::copy(name.end() - kRandom, name.end(), shown_.end() - 1 - kRandom);
  slot_ = platform::RegisterFreshFile(folder, name_.c_str(), shown_.c_str());
}

void FreshName::Swapped(const std::string& other, const std::string& pending) {
  swapped_with_ = other;
  platform::SwappedFreshFile(slot_, other.c_str(), pending.c_str());
}

void FreshName::Renamed(const std::string& to, std::string_view to_path,
                        const std::string& pending) {
  name_ = to;
  shown_ = Quoted(to_path);
  platform::RenamedFreshFile(slot_, to.c_str(), shown_.c_str(), pending.c_str());
}

void FreshName::Drop() {
  if (name_.empty()) return;
  platform::SignalBlock block;
  int error = 0;
  if (!swapped_with_.empty()) error = fs_.RenameExchange(folder_, name_, swapped_with_);
  if (error == 0) error = fs_.Remove(folder_, name_);
  if (error != 0 && error != ENOENT) platform::ReportUnremovable(shown_.c_str(), error);
  platform::ForgetFreshFile(slot_);
  name_.clear();
  swapped_with_.clear();
}

void FreshName::Keep() {
  platform::SignalBlock block;
  platform::ForgetFreshFile(slot_);
  // What the swap moved out to this name has been replaced.
  if (!swapped_with_.empty()) {
    const int error = fs_.Remove(folder_, name_);
    if (error != 0 && error != ENOENT) platform::ReportUnremovable(shown_.c_str(), error);
  }
  name_.clear();
  swapped_with_.clear();
}

Refusal ReplacementFile::CreateForWriting(const platform::FoundFile& target,
                                          std::string_view name, Backup backup) {
  backup_ = target.file.is_open() ? backup : Backup::kNo;
  if (const Refusal refusal = CheckReplacement(fs_, target, backup_)) return refusal;
  target_ = &target;
  name_ = name;
  std::string fresh = target.name + ".XXXXXX";
  const mode_t mode = target.file.is_open() ? kPrivateMode : kNewFileMode;
  fresh_name_.Prepare(target.folder_path, fresh);
  platform::SignalBlock block;  // registered in the same step as it is made
  int fd = -1;
  if (const int error = fs_.CreateUnique(target.folder.get(), &fresh, mode, &fd)) {
    return {static_cast<IoErrorCode>(error)};
  }
  fresh_file_ = platform::Descriptor(fd);
  fresh_name_.Take(target.folder.get(), fresh);
  return {};
}

void ReplacementFile::Flush() {
  for (std::size_t done = 0; done < end_;) {
    std::size_t written = 0;
    if (const int error =
            fs_.Write(fresh_file_.get(), buffer_.data() + done, end_ - done, &written)) {
      Fail(IoSite::kWrite, error);
    }
    // A write that stores less than it was given has met a full disk.
    if (written < end_ - done) {
      FatalIoError(kDiskFull, IoSite::kWrite, Failure(PathOf(fresh_name_.name())));
    }
    done += written;
  }
  end_ = 0;
}

Refusal ReplacementFile::KeepAccess() {
  const AccessFailure failure = GiveOldAccess(fs_, *target_, fresh_file_.get(), &kept_);
  if (failure.error == 0) return {};
  if (failure.error == EPERM && failure.site == IoSite::kChangeOwner) return {EPERM};
  if (failure.site == IoSite::kCopyLabel) return {EPERM, Refused::kLabel, failure.error};
  Fail(failure.site, failure.error);
}

// The old file under a fresh name: a hard link of the open file, or, where this process
// cannot link a descriptor, of its name, checked to be the file that was read.
int ReplacementFile::LinkOldFile(FreshName& backup) {
  const int folder = target_->folder.get();
  std::string name = BackupName() + ".XXXXXX";
  backup.Prepare(target_->folder_path, name);
  platform::SignalBlock block;  // registered in the same step as it is made
  int error = fs_.LinkUnique(target_->file.get(), folder, &name);
  if (error == ENOENT) {
    error = fs_.LinkNameUnique(folder, target_->name, &name);
    if (error == ENOENT) return kFileChanged;
  }
  if (error != 0) return error;
  backup.Take(folder, name);
  platform::FileStatus linked;
  if (fs_.StatusAt(folder, name, &linked) != 0 || !platform::SameFile(linked, target_->status)) {
    return kFileChanged;  // the name held another file by now; `backup` removes the link
  }
  return 0;
}

// The old file under a fresh name, as a copy where the file system has no hard links.
int ReplacementFile::CopyOldFile(FreshName& copy) {
  const int folder = target_->folder.get();
  std::string name = BackupName() + ".XXXXXX";
  copy.Prepare(target_->folder_path, name);
  int fd = -1;
  {
    platform::SignalBlock block;
    if (const int error = fs_.CreateUnique(folder, &name, kPrivateMode, &fd)) return error;
    copy.Take(folder, name);
  }
  platform::Descriptor file(fd);
  if (const int error = fs_.CopyContent(target_->file.get(), fd)) return error;
  if (const int error = fs_.Sync(fd)) return error;
  KeptAccess kept;
  if (const AccessFailure failure = GiveOldAccess(fs_, *target_, fd, &kept); failure.error) {
    return failure.site == IoSite::kCopyLabel ? EPERM : failure.error;
  }
  backup_unkept_ = std::move(kept.unkept_attributes);
  return fs_.Close(file.Release());
}

Refusal ReplacementFile::MakeBackup(FreshName& backup) {
  int error = LinkOldFile(backup);
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) error = CopyOldFile(backup);
  return error == 0 ? Refusal{} : BackupRefusal(error);
}

// The old file's link as the first ".bak"; EAGAIN when one appeared meanwhile.
int ReplacementFile::PutFirstBackup(FreshName& backup) {
  const std::string name = BackupName();
  const int error = fs_.RenameNoReplace(target_->folder.get(), backup.name(), name);
  if (error == EEXIST) return EAGAIN;
  if (error == 0) backup.Renamed(name, PathOf(name), fresh_name_.name());
  return error;
}

// The old file's link as the ".bak", swapped with the older one; EAGAIN when that went
// meanwhile.
int ReplacementFile::SwapOutOlderBackup(FreshName& backup, const platform::FileStatus& older) {
  if (S_ISDIR(older.mode)) return EISDIR;
  // Already the old file (another run's backup of it): the fresh link would only stay.
  if (platform::SameFile(older, target_->status)) {
    backup.Drop();
    return 0;
  }
  const int folder = target_->folder.get();
  const std::string name = BackupName();
  const int error = fs_.RenameExchange(folder, backup.name(), name);
  if (error == 0) {
    backup.Swapped(name, fresh_name_.name());
    return 0;
  }
  if (error == ENOENT) return EAGAIN;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system that cannot swap two names: the older backup goes now, and a failed
  // rename after this leaves the unchanged file as the backup.
  if (const int rename_error = fs_.Rename(folder, backup.name(), name)) return rename_error;
  backup.Keep();
  return 0;
}

// Call inside a SignalBlock, right before the configuration's own rename. An older
// backup is swapped out to the fresh name, so that Drop can put it back until the new
// file is in place; a ".bak" that appears or goes meanwhile (another run's) is looked
// at again.
Refusal ReplacementFile::PutBackupInPlace(FreshName& backup) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    platform::FileStatus older;
    int error = fs_.StatusAt(target_->folder.get(), BackupName(), &older);
    if (error == 0) error = older.exists ? SwapOutOlderBackup(backup, older) : PutFirstBackup(backup);
    if (error != EAGAIN) return error == 0 ? Refusal{} : BackupRefusal(error);
  }
  return BackupRefusal(kFileChanged);
}

Refusal ReplacementFile::PutInPlace() {
  const int folder = target_->folder.get();
  const bool replaces = target_->file.is_open();
  FreshName backup(fs_);  // dropped on the way out unless it was put in place
  if (backup_ == Backup::kYes) {
    if (const Refusal refusal = MakeBackup(backup)) return refusal;
  }
  platform::SignalBlock block;
  if (replaces) {
    // The last look, right before anything is replaced.
    if (!StillTheFileThatWasRead(fs_, *target_)) return {kFileChanged};
    if (backup_ == Backup::kYes) {
      if (const Refusal refusal = PutBackupInPlace(backup)) return refusal;
    }
    // renameat replaces the entry itself: a link swapped in meanwhile is replaced, never
    // the file it leads to.
    // Should it fail, the clean-up on the way out swaps the older backup back.
    if (const int error = fs_.Rename(folder, fresh_name_.name(), target_->name)) {
      Fail(IoSite::kRename, error);
    }
  } else if (const int error = fs_.RenameNoReplace(folder, fresh_name_.name(), target_->name)) {
    if (error == EEXIST) return {kFileChanged};
    Fail(IoSite::kRename, error);
  }
  fresh_name_.Keep();
  backup.Keep();
  platform::HoldEndingSignalsForTheRest();  // the new file is in place: the run ends with 0
  return {};
}

Refusal ReplacementFile::Commit() {
  Flush();
  if (const int error = fs_.Sync(fresh_file_.get())) Fail(IoSite::kSync, error);
  if (target_->file.is_open()) {
    if (const Refusal refusal = KeepAccess()) return refusal;
  }
  const int close_error = fs_.Close(fresh_file_.Release());
  if (close_error != 0) Fail(IoSite::kCloseWriting, close_error);
  if (const Refusal refusal = PutInPlace()) return refusal;
  if (const int error = fs_.SyncDirectory(target_->folder.get())) {
    Fail(IoSite::kSyncDirectory, error);
  }
  return {};
}

IoFailure ReplacementFile::Failure(std::string_view path) const {
  return {.file = path, .config = name_, .config_exists = target_->file.is_open()};
}

void ReplacementFile::Fail(IoSite site, int error) {
  // Before the rename, the fresh file is removed on the way out and the old file was
  // never touched; after it, only the folder's sync is left, and it is about the file
  // now in place.
  const bool replaced = site == IoSite::kSyncDirectory;
  const std::string path = PathOf(replaced ? target_->name : fresh_name_.name());
  IoFailure failure = Failure(path);
  failure.replaced = replaced;
  FatalIoError(CodeForErrno(site, error), site, failure);
}

}  // namespace zarvo
