#pragma once

// Replaces the file that was read as a whole, or not at all, or puts a fresh file where
// there was none. The new content goes into a fresh file in the same folder, through one
// fixed buffer; Commit syncs it, gives it the old file's owner, group, permission bits
// and access ACL, and renames it over the old file, then syncs the folder. Nobody gains
// access: a group that cannot be kept takes the group's bits with it, and an owner that
// cannot be kept stops the replacement.
//
// The folder may be writable by others. Every step works relative to the descriptor of
// the folder that FileSystem::FindFile found, never by a path; just before the rename,
// the name must still be the file that was read, unchanged. A fresh file of its own
// never replaces anything. Until the rename, the old file is never touched: if the run
// ends before it, in any way, the fresh file is removed and the old file stays as it was.
//
// On request the old file is kept as a backup beside it, under its name plus ".bak": a
// hard link of the file that was read (or, where the file system has none, a synced copy
// with its access), made after the last check and before the rename.
//
// Lines are written ended by CR LF. CreateForWriting and Commit give the code of a
// refusal; every other operation that fails ends the run with the run-time error report
// (see io_error.h).

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "textio/io_error.h"

namespace zarvo {

// The checks a replacement of `target` makes before it creates anything: the name in
// its folder is still the file that was read and that file is unchanged (else
// kFileChanged), this process may write it and the folder, and it may keep the file's
// owner (else EPERM). With no file found, nothing may have appeared under its name.
// Gives 0 or the refusal's code.
[[nodiscard]] IoErrorCode CheckReplacement(const platform::FoundFile& target);

enum class Backup : bool { kNo, kYes };

// A fresh name in a folder, removed again unless it was put in place; registered for the
// signal handlers' clean-up from the moment it exists.
class FreshName {
 public:
  FreshName() = default;
  ~FreshName() { Drop(); }
  FreshName(const FreshName&) = delete;
  FreshName& operator=(const FreshName&) = delete;

  // Makes room for a name of `length` bytes before the file is made, so that Take, in
  // the step that registers it, allocates nothing: a failed allocation there would end
  // the run with the file made but not registered.
  void Prepare(std::size_t length) { name_.reserve(length); }
  // Takes `name` in `folder`, just made; call inside a SignalBlock, after Prepare.
  void Take(int folder, const std::string& name);
  // Removes it now, if it is still there.
  void Drop();
  // It was renamed into place: nothing is removed.
  void Keep();
  const std::string& name() const { return name_; }

 private:
  int folder_ = -1;
  std::string name_;  // empty when there is none
  int slot_ = -1;
};

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() = default;  // removes a fresh file that was not put in place
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the replacement of the file that `target` found, or, when it found none, the
  // creation of `target.name` in its folder, by making a fresh file there. Gives 0, the
  // code of CheckReplacement's refusal, or the errno value when the fresh file cannot be
  // made. `target` must outlive this object; the run-time error report calls the file
  // `name`. With Backup::kYes, Commit keeps the old file as a backup.
  [[nodiscard]] IoErrorCode CreateForWriting(const platform::FoundFile& target,
                                             std::string_view name, Backup backup = Backup::kNo);

  // Inline, so that the many short texts of a line (a comma, a number) are copied
  // without a call.
  void WriteText(std::string_view text) {
    while (!text.empty()) {
      if (end_ == kBufferSize) Flush();
      const std::size_t part = std::min(text.size(), kBufferSize - end_);
      std::memcpy(buffer_.data() + end_, text.data(), part);
      end_ += part;
      text.remove_prefix(part);
    }
  }
  void WriteNumber(long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    WriteText({digits, static_cast<std::size_t>(result.ptr - digits)});
  }
  void EndLine() { WriteText("\r\n"); }

  // Writes out the buffer and puts the fresh file in place. Gives 0, or, with nothing
  // replaced and the fresh file removed, kFileChanged when the name no longer holds the
  // file that was read (or, for a file of its own, a file of that name appeared
  // meanwhile), EPERM when the old file's owner cannot be kept, or the errno value of
  // the backup that could not be made.
  [[nodiscard]] IoErrorCode Commit();

  // After Commit: false when the old file's group could not be kept, so that the new
  // file has no group permission bits.
  bool GroupKept() const { return group_kept_; }

 private:
  // Gives the fresh file the old file's owner, group, bits and ACL; EPERM for an owner
  // that cannot be kept.
  IoErrorCode KeepAccess();
  // The old file under a fresh name in `backup`: a hard link, or a copy where there are
  // none; then, in the last step before the rename, that name over the ".bak" file.
  IoErrorCode MakeBackup(FreshName& backup);
  std::string BackupName() const { return target_->name + ".bak"; }
  IoErrorCode PutBackupInPlace(FreshName& backup);
  int CopyOldFile(FreshName& copy);
  IoErrorCode PutInPlace();
  void Flush();
  [[noreturn]] void Fail(IoSite site, int error);
  // What the run-time error report says about a failure on `file`.
  IoFailure Failure(std::string_view file) const;

  static constexpr std::size_t kBufferSize = 64 * 1024;

  const platform::FoundFile* target_ = nullptr;
  std::string name_;             // the configuration file, by the name the run uses
  Backup backup_ = Backup::kNo;  // kNo for a fresh file of its own: there is no old one
  platform::Descriptor fresh_file_;
  FreshName fresh_name_;  // in the target's folder
  bool group_kept_ = true;
  std::size_t end_ = 0;  // bytes in the buffer
  std::array<char, kBufferSize> buffer_;
};

}  // namespace zarvo
