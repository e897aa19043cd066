#pragma once

// The checks a replacement makes before it creates anything, and the last look right
// before the rename, with the refusal a save gives when one of them fails. The folder may
// be writable by others: every look works relative to the descriptor of the folder that
// FindFile found, and the name must still be the file that was read, unchanged.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "textio/io_error.h"

namespace zarvo {

enum class Backup : bool { kNo, kYes };

// What a refused save is about.
enum class Refused : std::uint8_t {
  kConfig,  // the configuration file: changed meanwhile, not writable, an owner not kept
  kBackup,  // its backup, the ".bak" file (or the copy made for it)
  kLabel,   // the configuration file's SELinux label, which the new file could not get
  kOutput,  // the file of -o: its name taken (EEXIST), or its folder's errno value
};

// A save refused before anything was replaced: the file changed (kChanged), or the
// system's errno value (EPERM for an owner or a label that cannot be kept); `error` is
// the system's reason for a label. A failure that has a site is no refusal but one that
// ends the run (see Failure::EndsTheRun), handed up the same way.
struct [[nodiscard]] Refusal {
  Refusal() = default;
  Refusal(Failure cause, Refused on = Refused::kConfig, int label_error = 0)
      : failure(std::move(cause)), about(on), error(label_error) {}

  Failure failure;
  Refused about = Refused::kConfig;
  int error = 0;

  explicit operator bool() const { return static_cast<bool>(failure); }
  // Whether the refusal's code, and so the run's status, is `code`.
  friend bool operator==(const Refusal& refusal, int code) { return refusal.failure == code; }
};

// The checks a replacement of `target` makes before it creates anything: the name in
// its folder is still the file that was read and that file is unchanged (else
// kFileChanged), it is no mount point (EBUSY: no rename can replace it), this process
// may write it and the folder, and it may keep the file's
// owner (else EPERM); with a backup, the ".bak" name is no directory (EISDIR) and one
// this process may replace (EPERM). With no file found, nothing may have appeared under
// its name.
Refusal CheckReplacement(platform::FileSystem& fs, const platform::FoundFile& target,
                         Backup backup = Backup::kNo);

// True while the name in `target`'s folder still holds the file that was read, unchanged;
// false also when either cannot be looked at.
bool StillTheFileThatWasRead(platform::FileSystem& fs, const platform::FoundFile& target);

// The name of the backup of the file `target` found, in the same folder.
std::string BackupNameOf(const platform::FoundFile& target);

}  // namespace zarvo
