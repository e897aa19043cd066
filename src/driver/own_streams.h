#pragma once

// A run never writes into the file it reads. Standard output or error that is the
// configuration file itself (appended to with >>, opened read and write with 1<>, or
// emptied by the shell's >) would change the file under the run, or hold the transcript
// in place of the old bytes. Such a run is refused before anything is written, the
// banner and the headers of several directories included, and again once the file is
// open, should the name have come to hold it meanwhile.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_record.h"
#include "platform/file_system.h"

namespace zarvo {

// Which standard stream is `file` itself (the same device and inode); with both, no
// line can be written anywhere.
enum class OwnStream : std::uint8_t { kNone, kOutput, kError, kBoth };
OwnStream StreamThatIs(const StandardStreamFiles& streams, const platform::FileStatus& file);

// What the standard streams are, looked at through `fs`.
StandardStreamFiles LookAtStandardStreams(platform::FileSystem& fs);

// Before anything is written: refuses the whole run when standard output or error is
// the configuration file of one of `directories` (each from the current folder; none:
// the current folder), as a run would find it (a link's target, for a link). Each such
// file is named on standard error, unless standard error is the file. Gives 0 when the
// run may go on, else its status: 1, or kCannotConvert under --check. A directory that
// cannot be looked at is left to its run, which says why.
int RefuseOwnStreams(platform::FileSystem& fs, const StandardStreamFiles& streams,
                     const Request& request, const std::vector<std::string>& directories);

// The same for the file `run` found and opened, when `stream` is one of the standard
// streams: says so (on standard error, unless it is the file), marks the run so that
// nothing more is written, and gives the status.
int RefuseOwnStream(RunRecord& run, OwnStream stream);

}  // namespace zarvo
