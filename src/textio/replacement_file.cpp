#include "textio/replacement_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/file_system.h"
#include "platform/signals.h"

namespace zarvo {
namespace {

platform::FileSystem& Fs() { return platform::CurrentFileSystem(); }

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) Fs().Close(fd_);
  if (fresh_.empty() || committed_) return;
  platform::SignalBlock block;
  Fs().Remove(fresh_);
  platform::ForgetFreshFile();
}

IoErrorCode ReplacementFile::CreateForWriting(const std::string& name) {
  platform::FileStatus link;
  int error = Fs().LinkStatus(name, &link);
  name_ = target_ = name;
  ForgetConfigurationReplaced();
  if (error == 0 && S_ISLNK(link.mode)) error = Fs().ResolveLinks(name, &target_);
  platform::FileStatus old;
  if (error == 0) error = Fs().Status(target_, &old);
  if (error == 0 && old.exists) error = Fs().CheckWritable(target_);
  if (error != 0) return static_cast<IoErrorCode>(error);

  replaces_existing_ = old.exists;
  permissions_ = old.exists ? old.mode & 07777 : Fs().NewFileMode();
  owner_ = old.owner;
  group_ = old.group;
  std::string fresh = target_ + ".XXXXXX";
  platform::SignalBlock block;  // registered in the same step as it is made
  if ((error = Fs().CreateUnique(&fresh, &fd_))) return static_cast<IoErrorCode>(error);
  fresh_ = fresh;
  platform::RegisterFreshFile(fresh_.c_str());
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
    if (const int error = Fs().Write(fd_, buffer_.data() + done, end_ - done, &written)) {
      Fail(IoSite::kWrite, error);
    }
    // A write that stores less than it was given has met a full disk.
    if (written < end_ - done) FatalIoError(kDiskFull, IoSite::kWrite, Failure(fresh_));
    done += written;
  }
  end_ = 0;
}

void ReplacementFile::Commit() {
  Flush();
  if (const int error = Fs().Sync(fd_)) Fail(IoSite::kSync, error);
  if (replaces_existing_) {
    // Only root may give a file away; anyone may keep the group if they belong to it.
    int error = Fs().ChangeOwner(fd_, owner_, group_);
    if (error == EPERM) error = Fs().ChangeOwner(fd_, static_cast<uid_t>(-1), group_);
    if (error != 0 && error != EPERM) Fail(IoSite::kChangeOwner, error);
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  if (const int error = Fs().ChangeMode(fd_, permissions_)) Fail(IoSite::kChangeMode, error);
  const int close_error = Fs().Close(fd_);
  fd_ = -1;
  if (close_error != 0) Fail(IoSite::kCloseWriting, close_error);
  {
    platform::SignalBlock block;
    if (const int error = Fs().Rename(fresh_, target_)) Fail(IoSite::kRename, error);
    committed_ = true;
    platform::ForgetFreshFile();
    NoteConfigurationReplaced(name_);
    platform::HoldEndingSignalsForTheRest();  // the new file is in place: the run ends with 0
  }
  if (const int error = Fs().SyncDirectory(DirectoryOf(target_))) {
    Fail(IoSite::kSyncDirectory, error);
  }
}

IoFailure ReplacementFile::Failure(const std::string& file) const {
  return {.file = file, .config = name_, .config_exists = replaces_existing_};
}

void ReplacementFile::Fail(IoSite site, int error) {
  // Before the rename, the fresh file is removed on the way out and the old file was
  // never touched; after it, only the folder's sync is left, and it is about the file
  // now in place.
  const bool replaced = site == IoSite::kSyncDirectory;
  IoFailure failure = Failure(replaced ? target_ : fresh_);
  failure.replaced = replaced;
  FatalIoError(CodeForErrno(site, error), site, failure);
}

}  // namespace zarvo
