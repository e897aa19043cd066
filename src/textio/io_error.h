#pragma once

// The codes of failed file operations and the one way a failure ends the run: the
// run-time error report, "Runtime error NNN at XXXX:XXXX.", and the code as exit status.

#include <cstdint>

namespace zarvo {

// 0 is success; otherwise 101 (disk full), 106 (malformed number) or an errno value.
using IoErrorCode = std::uint16_t;

inline constexpr IoErrorCode kDiskFull = 101;
inline constexpr IoErrorCode kMalformedNumber = 106;
// The file is no longer the one that was read, or a file appeared where a fresh one was
// to go: nothing was replaced, and a new run may succeed (EX_TEMPFAIL).
inline constexpr IoErrorCode kFileChanged = 75;

// Where a fatal failure happened, printed as the report's location: the high half names
// the unit (0001 reading, 0002 writing, 0003 the console), the low half the operation.
enum class IoSite : std::uint32_t {
  kRead = 0x0001'0001,
  kReadNumber = 0x0001'0002,
  kCloseReading = 0x0001'0003,
  kWrite = 0x0002'0001,
  kSync = 0x0002'0002,
  kChangeOwner = 0x0002'0003,
  kChangeMode = 0x0002'0004,
  kCloseWriting = 0x0002'0005,
  kRename = 0x0002'0006,
  kSyncDirectory = 0x0002'0007,
  kCopyAccessAcl = 0x0002'0008,
  kConsole = 0x0003'0001,
};

// The code for an errno value that `site` failed with: a write that hit a full disk, a
// quota or the file-size limit is 101; anything else keeps its errno value.
IoErrorCode CodeForErrno(IoSite site, int error);

// Writes the run-time error report to standard error, undoes what must not outlive the
// run (the terminal's settings, a fresh file not yet in place) and exits with `code`.
[[noreturn]] void FatalIoError(IoErrorCode code, IoSite site);

}  // namespace zarvo
