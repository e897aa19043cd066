#include "textio/replacement_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

ReplacementFile::~ReplacementFile() {
  fresh_file_ = platform::Descriptor();
  if (fresh_name_.empty() || in_place_) return;
  platform::SignalBlock block;
  Fs().Remove(target_->folder.get(), fresh_name_);
  platform::ForgetFreshFile();
}

IoErrorCode ReplacementFile::CreateForWriting(const platform::FoundFile& target) {
  if (const IoErrorCode refusal = CheckReplacement(target)) return refusal;
  target_ = &target;
  std::string name = target.name + ".XXXXXX";
  const mode_t mode = target.file.is_open() ? kPrivateMode : kNewFileMode;
  platform::SignalBlock block;  // registered in the same step as it is made
  int fd = -1;
  if (const int error = Fs().CreateUnique(target.folder.get(), &name, mode, &fd)) return error;
  fresh_file_ = platform::Descriptor(fd);
  fresh_name_ = name;
  platform::RegisterFreshFile(target.folder.get(), fresh_name_.c_str());
  return 0;
}

void ReplacementFile::WriteText(std::string_view text) {
  while (!text.empty()) {
    if (end_ == kBufferSize) Flush();
    const std::size_t part = std::min(text.size(), kBufferSize - end_);
    std::memcpy(buffer_.data() + end_, text.data(), part);
    end_ += part;
    text.remove_prefix(part);
  }
}

void ReplacementFile::WriteNumber(long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteText({digits, static_cast<std::size_t>(result.ptr - digits)});
}

void ReplacementFile::Flush() {
  for (std::size_t done = 0; done < end_;) {
    std::size_t written = 0;
    if (const int error =
            Fs().Write(fresh_file_.get(), buffer_.data() + done, end_ - done, &written)) {
      Fail(IoSite::kWrite, error);
    }
    // A write that stores less than it was given has met a full disk.
    if (written < end_ - done) FatalIoError(kDiskFull, IoSite::kWrite);
    done += written;
  }
  end_ = 0;
}

IoErrorCode ReplacementFile::KeepAccess() {
  const int fd = fresh_file_.get();
  const platform::FileStatus& old = target_->status;
  platform::FileStatus fresh;
  if (const int error = Fs().StatusOf(fd, &fresh)) Fail(IoSite::kChangeOwner, error);
  if (fresh.owner != old.owner) {
    const int error = Fs().ChangeOwner(fd, old.owner, old.group);
    // EINVAL: an owner that a user namespace does not map.
    if (error == EPERM || error == EINVAL) return EPERM;
    if (error != 0) Fail(IoSite::kChangeOwner, error);
  } else if (fresh.group != old.group) {
    // Anyone may give a file a group they belong to, and only that.
    const int error = Fs().ChangeOwner(fd, static_cast<uid_t>(-1), old.group);
    if (error == EPERM) group_kept_ = false;
    if (error != 0 && error != EPERM) Fail(IoSite::kChangeOwner, error);
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits. The
  // old group's bits (an ACL's mask) would open the file to whatever group it has now.
  const mode_t mode = old.mode & (group_kept_ ? 07777 : 07707);
  if (const int error = Fs().ChangeMode(fd, mode)) Fail(IoSite::kChangeMode, error);
  const int acl_source = group_kept_ ? target_->file.get() : -1;
  if (const int error = Fs().CopyAccessAcl(acl_source, fd)) Fail(IoSite::kCopyAccessAcl, error);
  return 0;
}

IoErrorCode ReplacementFile::PutInPlace() {
  const int folder = target_->folder.get();
  platform::SignalBlock block;
  if (target_->file.is_open()) {
    if (!StillTheFileThatWasRead(*target_)) return kFileChanged;
    // renameat replaces the entry itself: a link swapped in meanwhile is replaced, never
    // the file it leads to.
    if (const int error = Fs().Rename(folder, fresh_name_, target_->name)) {
      Fail(IoSite::kRename, error);
    }
  } else if (const int error = Fs().RenameNoReplace(folder, fresh_name_, target_->name)) {
    if (error == EEXIST) return kFileChanged;
    Fail(IoSite::kRename, error);
  }
  in_place_ = true;
  platform::ForgetFreshFile();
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

void ReplacementFile::Fail(IoSite site, int error) {
  // The fresh file, if any, is removed on the way out; the old file was never touched.
  FatalIoError(CodeForErrno(site, error), site);
}

}  // namespace zarvo
