#pragma once

// The guard of a fresh name in a folder: the new file of a replacement, or the link or
// copy made for its backup. It is registered for the signal handlers' clean-up (see
// platform/signals.h) from the moment the name exists, and removed again unless it was
// put in place, so that a run that ends in any way, by a return, the run-time error
// report or a signal, leaves no fresh file behind and every older file where it was.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace zarvo {

// A fresh file that is to get another file's access is made for the owner alone until
// it has it.
inline constexpr mode_t kPrivateMode = 0600;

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
  // Takes `name` in `folder`, just made from the template given to Prepare to hold the
  // file whose status is `holds` (a new file, or a link of the old one). Call inside a
  // SignalBlock, in the step that makes it.
  void Take(int folder, const std::string& name, const platform::FileStatus& holds);
  // Takes `name` in `folder`, just made from the template as a new file that is open as
  // `fd`, with the file's own status. Gives the errno value when that cannot be had: the
  // name is then taken as what its entry holds (links not followed) only while that is an
  // empty regular file of this process's user with one link, as the file just made is;
  // anything else may be another's file by now, which the clean-up leaves, and names on
  // standard error with that errno value's reason. Call inside a SignalBlock, in the
  // step that makes it.
  int TakeMade(int folder, const std::string& name, int fd);
  // Swaps it with the entry `other` (RENAME_EXCHANGE), registered for the clean-up before
  // the swap is made, so that no moment is left in which the clean-up would take the
  // file swapped in for its own; `pending` is the fresh name of the new file it waits on
  // (see platform::SwappedFreshFile). Gives the errno value. Call inside a SignalBlock.
  int SwapWith(const std::string& other, const std::string& pending);
  // Renames it to `to`, shown as `to_path`, only while there is no `to`; registered
  // before, as above. Gives the errno value (EEXIST when `to` is there).
  int MoveTo(const std::string& to, std::string_view to_path, const std::string& pending);
  // It is undone only while `pending`, the fresh name of the new file it waits on, is
  // there: once that is in place, what it holds is the backup of the file replaced.
  // Call inside a SignalBlock, in the step that makes it.
  void WaitOn(const std::string& pending);
  // Undoes it, as the clean-up would: swaps it back if the swap was made (and leaves it
  // if that fails: it then holds the only copy of a file), then removes it. Only a name
  // that still holds what was made is touched. A name that cannot be removed is named on
  // standard error.
  void Drop();
  // The new file it waited on is in place: nothing is undone, and after a swap what the
  // swap moved out under the fresh name (an older backup) is removed. Call it with the
  // board's turn held, so that no other run has touched either name since the swap, and
  // inside the SignalBlock of the rename that put the new file in place.
  void Keep();
  // A failure that ends the run is to be reported first: the name stays registered, and
  // the clean-up at the run's end undoes it after the report, as it would for a signal.
  void LeaveForTheEndOfTheRun() {
    name_.clear();
    swapped_with_.clear();
  }
  // Its name in the folder; empty when there is none.
  const std::string& name() const { return name_; }

 private:
  platform::FileSystem& fs_;
  int folder_ = -1;
  std::string name_;  // empty when there is none
  std::string swapped_with_;  // empty unless it was swapped
  std::string shown_;  // its path, quoted, for the line that says it could not be removed
  platform::FileStatus holds_;  // what it was made to hold
  int slot_ = -1;
};

}  // namespace zarvo
