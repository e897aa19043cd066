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
// with its access). It is put in place after the last check, right before the rename:
// an older ".bak" is swapped out to a fresh name, and swapped back should the rename
// fail or a signal end the run before it, so that a failed run leaves the older backup
// where it was; it is removed once the new file is in place.
//
// Lines are written ended by CR LF. CreateForWriting and Commit give the code of a
// refusal; every other operation that fails ends the run with the run-time error report
// (see io_error.h).

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "textio/diagnostic_text.h"
#include "textio/io_error.h"
#include "textio/old_access.h"

namespace zarvo {

enum class Backup : bool { kNo, kYes };

// What a refused save is about.
enum class Refused : std::uint8_t {
  kConfig,  // the configuration file: changed meanwhile, not writable, an owner not kept
  kBackup,  // its backup, the ".bak" file (or the copy made for it)
  kLabel,   // the configuration file's SELinux label, which the new file could not get
};

// A save refused before anything was replaced. `code` is the run's status: kFileChanged
// or an errno value (EPERM for a label); `error` is the system's reason for a label.
struct [[nodiscard]] Refusal {
  IoErrorCode code = 0;
  Refused about = Refused::kConfig;
  int error = 0;

  explicit operator bool() const { return code != 0; }
  friend bool operator==(const Refusal& refusal, int code) { return refusal.code == code; }
};

// The checks a replacement of `target` makes before it creates anything: the name in
// its folder is still the file that was read and that file is unchanged (else
// kFileChanged), this process may write it and the folder, and it may keep the file's
// owner (else EPERM); with a backup, the ".bak" name is no directory (EISDIR) and one
// this process may replace (EPERM). With no file found, nothing may have appeared under
// its name.
Refusal CheckReplacement(platform::FileSystem& fs, const platform::FoundFile& target,
                         Backup backup = Backup::kNo);

// The name of the backup of the file `target` found, in the same folder.
std::string BackupNameOf(const platform::FoundFile& target);

// A fresh name in a folder, removed again unless it was put in place; registered for the
// signal handlers' clean-up from the moment it exists, so that a run that ends in any
// way undoes it as Drop does.
class FreshName {
 public:
  // Every call on the name goes through `fs`, which must outlive the object.
  explicit FreshName(platform::FileSystem& fs) : fs_(fs) {}
  ~FreshName() { Drop(); }
  FreshName(const FreshName&) = delete;
  FreshName& operator=(const FreshName&) = delete;

  // Makes ready, before the file is made, what Take keeps of a name made from
  // `name_template` (which ends in "XXXXXX") in the folder `folder_path` (the
  // diagnostics' FoundFile::folder_path), so that Take, in the step that registers the
  // file, allocates nothing: a failed allocation there would end the run with the file
  // made but not registered.
  void Prepare(std::string_view folder_path, const std::string& name_template);
  // Takes `name` in `folder`, just made from the template given to Prepare. Call this
  // and the next two inside a SignalBlock.
  void Take(int folder, const std::string& name);
  // It was swapped with `other`, so that it now holds what `other` held: Drop swaps the
  // two back before it removes the name. A run that ends on a signal does so only while
  // the fresh name `pending` of the file this one waits on is still there.
  void Swapped(const std::string& other, const std::string& pending);
  // It was renamed to `to`, shown as `to_path`; as above for `pending`.
  void Renamed(const std::string& to, std::string_view to_path, const std::string& pending);
  // Undoes it: swaps it back if it was swapped (and leaves it if that fails: it may
  // hold the only copy of a file), then removes it.
  void Drop();
  // It stays in place: nothing is undone. What a swap moved out to its name is removed.
  void Keep();
  const std::string& name() const { return name_; }

 private:
  platform::FileSystem& fs_;
  int folder_ = -1;
  std::string name_;  // empty when there is none
  std::string swapped_with_;  // empty unless it was swapped
  std::string shown_;  // its path, quoted, for the line that says it could not be removed
  int slot_ = -1;
};

class ReplacementFile {
 public:
  // Every call on the files goes through `fs`, which must outlive the object.
  explicit ReplacementFile(platform::FileSystem& fs) : fs_(fs), fresh_name_(fs) {}
  ~ReplacementFile() = default;  // removes a fresh file that was not put in place
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the replacement of the file that `target` found, or, when it found none, the
  // creation of `target.name` in its folder, by making a fresh file there. Gives no
  // refusal, CheckReplacement's, or the errno value when the fresh file cannot be made.
  // `target` must outlive this object; the run-time error report calls the
  // configuration file `name`, its path from the directory the program was started in,
  // and the files in its folder by their paths from `target.folder_path`. With
  // Backup::kYes, Commit keeps the old file as a backup.
  Refusal CreateForWriting(const platform::FoundFile& target, std::string_view name,
                           Backup backup = Backup::kNo);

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

  // Writes out the buffer and puts the fresh file in place. Gives no refusal, or, with
  // nothing replaced and the fresh file removed: kFileChanged when the name no longer
  // holds the file that was read (or, for a file of its own, a file of that name
  // appeared meanwhile), EPERM when the old file's owner or SELinux label cannot be
  // kept, or the errno value of the backup that could not be made.
  Refusal Commit();

  // After Commit: what the new file was given of the old file's access beyond what it
  // must (the group, the extended attributes), and what a backup's copy could not keep.
  const KeptAccess& Kept() const { return kept_; }
  const std::vector<UnkeptAttribute>& BackupUnkept() const { return backup_unkept_; }
  // The backup's name, in the target's folder.
  std::string BackupName() const { return BackupNameOf(*target_); }

 private:
  // Gives the fresh file the old file's access; a refusal for an owner or a label that
  // cannot be kept.
  Refusal KeepAccess();
  // The old file under a fresh name in `backup`: a hard link, or a copy where there are
  // none; then, in the last step before the rename, that name as the ".bak" file.
  Refusal MakeBackup(FreshName& backup);
  int LinkOldFile(FreshName& backup);
  int CopyOldFile(FreshName& copy);
  Refusal PutBackupInPlace(FreshName& backup);
  int PutFirstBackup(FreshName& backup);
  int SwapOutOlderBackup(FreshName& backup, const platform::FileStatus& older);
  Refusal PutInPlace();
  void Flush();
  [[noreturn]] void Fail(IoSite site, int error);
  // What the run-time error report says about a failure on the file at `path`.
  IoFailure Failure(std::string_view path) const;
  // The path of `name` in the target's folder, for diagnostics.
  std::string PathOf(std::string_view name) const { return PathBeside(*target_, name); }

  static constexpr std::size_t kBufferSize = 64 * 1024;

  platform::FileSystem& fs_;
  const platform::FoundFile* target_ = nullptr;
  std::string name_;             // the configuration file's path, of the name the run uses
  Backup backup_ = Backup::kNo;  // kNo for a fresh file of its own: there is no old one
  platform::Descriptor fresh_file_;
  FreshName fresh_name_;  // in the target's folder
  KeptAccess kept_;
  std::vector<UnkeptAttribute> backup_unkept_;
  std::size_t end_ = 0;  // bytes in the buffer
  std::array<char, kBufferSize> buffer_;
};

}  // namespace zarvo
