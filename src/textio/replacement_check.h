#pragma once

// The checks a replacement makes before it creates anything, and the last look right
// before the rename, with the failure a save gives when one of them fails. The folder may
// be writable by others: every look works relative to the descriptor of the folder that
// FindFile found, and the name must still be the file that was read, unchanged.

#include <string>

#include "platform/file_system.h"
#include "textio/io_error.h"

namespace zarvo {

enum class Backup : bool { kNo, kYes };

// The checks a replacement of `target` makes before it creates anything. Gives no
// failure when the name in its folder is still the file that was read, unchanged
// (kChangedMeanwhile), it is no mount point (kMountPoint: no rename can replace it), this
// process may write it and the folder (the system's failure) and it may keep the file's
// owner (kOwnerNotKept), and neither it nor the folder is append-only or immutable
// (kAppendOnlyOrImmutable); with a backup, when the ".bak" name is no directory
// (kIsADirectory), one this process may replace (kNotOurs), neither append-only nor
// immutable, and no mount point, all about the backup. With no file found, nothing may
// have appeared under its name (kAppeared), and the folder must take a new file's rename.
// A flag the file system does not report tells nothing. A look that cannot be made gives
// the system's failure.
Failure CheckReplacement(platform::FileSystem& fs, const platform::FoundFile& target,
                         Backup backup = Backup::kNo);

// The last look before a replacement: no failure while the name in `target`'s folder
// still holds the file that was read, unchanged; kChangedMeanwhile when it does not; the
// system's failure when either cannot be looked at.
Failure CheckStillTheFileThatWasRead(platform::FileSystem& fs, const platform::FoundFile& target);

// The name of the backup of the file `target` found, in the same folder.
std::string BackupNameOf(const platform::FoundFile& target);

}  // namespace zarvo
