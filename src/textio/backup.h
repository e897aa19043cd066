#pragma once

// The old file kept as a backup beside it, under its name plus ".bak", when a
// replacement is asked to keep one: a hard link of the file that was read (or, where the
// file system has none, a synced copy with its access), made under a fresh name before
// the last check, and put in place right after it, right before the new file's rename.
// A first backup's copy is made straight under the ".bak" name, exclusively: a file
// system without hard links often has no rename that replaces nothing either, which
// putting it in place would need. It is removed again should the run fail.
// An older ".bak" is swapped out to the fresh name, and swapped back should the rename
// fail or a signal end the run before it, so that a failed run leaves the older backup
// where it was; it is removed once the new file is in place. The run holds the board's
// turn throughout (see board_turn.h): no other run touches either name meanwhile.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "textio/fresh_name.h"
#include "textio/old_access.h"
#include "textio/replacement_check.h"

namespace zarvo {

class BackupFile {
 public:
  // Every call goes through `fs`; both it and `target`, the file that was read, must
  // outlive the object. Until Keep, the object undoes on its way out what it made.
  BackupFile(platform::FileSystem& fs, const platform::FoundFile& target)
      : fs_(fs), target_(target), name_(fs) {}

  // Makes the old file under a fresh name beside it: a hard link, or a copy where there
  // are none (under the ".bak" name itself when there is none yet). `pending` is the
  // fresh name of the new file it is for. Gives no failure, kChangedMeanwhile when the
  // name that was linked held another file by then, or, about the backup, the failure of
  // what failed (a copy's access as GiveOldAccess gives it, none of them ending the run).
  Failure Make(const std::string& pending);
  // Puts what Make made in place as the ".bak" file. Call inside a SignalBlock, after
  // the last check and right before the rename of the new file, whose fresh name is
  // `pending`; a ".bak" that appears or goes meanwhile (another run's) is looked at
  // again. Gives no failure, or, about the backup, what failed: kIsADirectory for a ".bak"
  // that is a folder, kChangedMeanwhile for one that kept changing, or the system's.
  Failure PutInPlace(const std::string& pending);
  // The new file is in place: the backup stays, and an older one swapped out goes.
  // Call inside the SignalBlock of the rename that put the new file in place.
  void Keep() { name_.Keep(); }
  // A failure that ends the run: what was made is undone at the run's end, after the
  // report.
  void LeaveForTheEndOfTheRun() { name_.LeaveForTheEndOfTheRun(); }
  // What a copy could not keep of the old file's extended attributes.
  std::vector<UnkeptAttribute>& Unkept() { return unkept_; }

 private:
  Failure LinkOldFile();
  Failure CopyOldFile(const std::string& pending);
  int MakeCopyFile(bool in_place, const std::string& pending, platform::Descriptor* file);
  Failure PutFirstBackup(const std::string& pending);
  Failure SwapOutOlderBackup(const platform::FileStatus& older, const std::string& pending);
  std::string PathOf(std::string_view name) const;

  platform::FileSystem& fs_;
  const platform::FoundFile& target_;
  FreshName name_;  // in the target's folder
  bool in_place_ = false;  // made under the ".bak" name itself
  std::vector<UnkeptAttribute> unkept_;
};

}  // namespace zarvo
