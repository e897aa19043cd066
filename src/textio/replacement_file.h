#pragma once

// Replaces the file that was read as a whole, or not at all, or puts a fresh file where
// there was none. The new content goes into a fresh file in the same folder, through one
// fixed buffer; Commit syncs it, gives it the old file's access (see old_access.h),
// makes the backup that was asked for (see backup.h), looks once more that the name
// still holds the file that was read (see replacement_check.h), and renames the fresh
// file over the old one, then syncs the folder. A fresh file of its own never replaces
// anything. Until the rename, the old file is never touched: if the run ends before it,
// in any way, the fresh file is removed (see fresh_name.h) and the old file stays as it
// was. The folder may be writable by others: every step works relative to the
// descriptor of the folder that FindFile found, never by a path, and nobody gains
// access: an owner that cannot be kept stops the replacement.
//
// The new file may also go elsewhere, the old one then only read: into a fresh file
// in another folder, put in place under a name that nothing holds, as a preview that
// never replaces anything (CreateElsewhere); or to a stream, standard output, as it is
// written (WriteToStream).
//
// Lines are written ended by CR LF. CreateForWriting, CreateElsewhere and Commit give a
// failure: one that leaves every file as it was, or one that ends the run
// (Failure::ends_the_run). A write that fails is kept, as a stream keeps its error:
// nothing more is written, and Commit hands it back, as it does every later step's
// failure, each ending the run, the fresh file then removed by the clean-up after the
// report.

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
#include "textio/fresh_name.h"
#include "textio/io_error.h"
#include "textio/old_access.h"
#include "textio/replacement_check.h"

namespace zarvo {

class ReplacementFile {
 public:
  // Every call on the files goes through `fs`, which must outlive the object.
  explicit ReplacementFile(platform::FileSystem& fs) : fs_(fs), fresh_name_(fs) {}
  ~ReplacementFile() = default;  // removes a fresh file that was not put in place
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the replacement of the file that `target` found, or, when it found none, the
  // creation of `target.name` in its folder, by making a fresh file there. Gives no
  // failure, CheckReplacement's, or the system's when the fresh file cannot be made.
  // `target` must outlive this object; a failure names the files in its folder by their
  // paths from `target.folder_path`. With Backup::kYes, Commit keeps the old file as a
  // backup.
  Failure CreateForWriting(const platform::FoundFile& target, Backup backup = Backup::kNo);

  // Starts a new file `target.name` in `target.folder` that replaces nothing, by making a
  // fresh file there; `read`, the file that was read (none for a fresh file), is left
  // alone. The new file gets `read`'s permission bits, limited by the umask, but none for
  // its group where it has another group or `read` has an access ACL
  // (KeptAccess::group_kept then says so); a fresh file is made as any new file is.
  // Gives no failure, or one about the output: kNameTaken when the name is taken (Commit
  // gives it too, when it was taken meanwhile), or the system's failure. `target` must
  // outlive this object.
  Failure CreateElsewhere(const platform::FoundFile& target, const platform::FoundFile& read);

  // Starts writing to the open stream `fd`, which Commit only flushes.
  void WriteToStream(int fd);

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

  // Writes out the buffer and puts the fresh file in place. Gives no failure; or, with
  // nothing replaced and the fresh file removed, kChangedMeanwhile when the name no longer
  // holds the file that was read (or the last look's failure), kAppeared when a file of
  // that name appeared meanwhile where there was none, kOwnerNotKept or kLabelNotKept,
  // or the failure of the backup that could not be made (see BackupFile::Make); or a
  // failure that ends the run, the first write's that failed or the step's, with its site
  // and file.
  Failure Commit();

  // After Commit: what the new file was given of the old file's access beyond what it
  // must (the group, the extended attributes), and what a backup's copy could not keep.
  const KeptAccess& Kept() const { return kept_; }
  const std::vector<UnkeptAttribute>& BackupUnkept() const { return backup_unkept_; }

 private:
  // Gives the fresh file the old file's access; GiveOldAccess's failure, one that ends the
  // run about the fresh file.
  Failure KeepAccess();
  Failure PutInPlace();
  // Renames the fresh file of its own to the target's name, which nothing may hold;
  // gives the errno value (EEXIST when the name is taken).
  int RenameIntoAFreeName();
  // What Commit does; a failure that ends the run leaves the fresh file to the clean-up
  // at the run's end, so that the report comes first.
  Failure WriteAndPutInPlace();
  // Makes the fresh file in `target`'s folder, with `mode`; a failure `about` what failed.
  Failure MakeFreshFile(const platform::FoundFile& target, mode_t mode, About about);
  // Gives the fresh file, made without them, `group_bits` where they mean for its group
  // what they meant for `read`'s.
  Failure GiveGroupBits(const platform::FoundFile& read, mode_t group_bits);
  void Flush();
  // Writes the buffer from `done` on; false, with the failure kept, when a write fails.
  bool WriteOut(int fd, std::size_t done);
  // The failure of `site` with `error`, which ends the run, about the fresh file (or, once
  // it is in place, the replaced one).
  Failure FailureAt(IoSite site, int error) const;
  // The path of `name` in the target's folder, for diagnostics.
  std::string PathOf(std::string_view name) const { return PathBeside(*target_, name); }

  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Where the new file goes: over the file that was read (or as a fresh file of its
  // own), to a name elsewhere that nothing holds, or to a stream.
  enum class Destination : std::uint8_t { kInPlace, kElsewhere, kStream };

  platform::FileSystem& fs_;
  Destination destination_ = Destination::kInPlace;
  int stream_ = -1;
  const platform::FoundFile* target_ = nullptr;
  Backup backup_ = Backup::kNo;  // kNo for a fresh file of its own: there is no old one
  platform::Descriptor fresh_file_;
  FreshName fresh_name_;  // in the target's folder
  KeptAccess kept_;
  std::vector<UnkeptAttribute> backup_unkept_;
  Failure failure_;      // sticky: the first write that failed
  std::size_t end_ = 0;  // bytes in the buffer
  std::array<char, kBufferSize> buffer_;
};

}  // namespace zarvo
