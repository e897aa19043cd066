#pragma once

// The codes of failed file operations and the one way a failure ends the run: the
// run-time error report, "Runtime error NNN at XXXX:XXXX.", then one line in plain words
// (what failed, on which file, the system's reason, and what became of the
// configuration file), and the code as exit status. Both lines are made here alone, from
// the texts in messages.h.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

// 0 is success; otherwise 101 (disk full), 106 (malformed number) or an errno value.
using IoErrorCode = std::uint16_t;

inline constexpr IoErrorCode kDiskFull = 101;
inline constexpr IoErrorCode kMalformedNumber = 106;
// The file is no longer the one that was read, or a file appeared where a fresh one was
// to go: nothing was replaced, and a new run may succeed (EX_TEMPFAIL).
inline constexpr IoErrorCode kFileChanged = 75;

// Where a fatal failure happened, printed as the report's location: the high half names
// the unit (0001 reading, 0002 writing, 0003 the console, 0004 memory), the low half the
// operation.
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
  kCopyAttribute = 0x0002'0009,
  kCopyLabel = 0x0002'000A,
  kWriteOutput = 0x0002'000B,  // the new file, to standard output (-o -)
  kConsole = 0x0003'0001,
  kConsoleInput = 0x0003'0002,
  kMemory = 0x0004'0001,
};

// How a fatal failure ends the run: as a run's, or as a --check run's, which also says in
// its one line on standard output that the file could not be converted, and ends with
// status 2, the status of a directory that could not be looked at.
enum class Reporting : bool { kRun, kCheck };

// The status of a --check run's directory, as diff and cmp give theirs.
enum CheckStatus : int { kNothingToDo = 0, kWouldWrite = 1, kCannotConvert = 2 };

// What the plain-words line says about a failure, beyond its code and site. Files are
// given by their paths from the directory the program was started in (see
// diagnostic_text.h), as they are: the line escapes and quotes them.
struct IoFailure {
  // The file the failed operation was on: the configuration file for a read, the fresh
  // file for a write, the replaced file for the folder's sync.
  std::string_view file{};
  // The configuration file, by the path of the name the run uses; empty where the
  // failing code does not know it (the console).
  std::string_view config{};
  // False for a file that the creation dialogue would make: there is no old one.
  bool config_exists = true;
  // True once the new configuration file has replaced the old one.
  bool replaced = false;
  // A malformed number's line, from 1, and its token.
  long line = 0;
  std::string_view token{};
  Reporting reporting = Reporting::kRun;
  // For the process that runs several directories' runs: the directories whose runs put
  // a new file in place, each Quoted, joined by ", ".
  const std::string* converted_directories = nullptr;
};

// The code, and so the exit status, for an errno value: EAGAIN, which the file system's
// callers give for a name that moved while it was opened, is kFileChanged; any other
// keeps its value. Every errno value becomes a code here.
IoErrorCode CodeForErrno(int error);
// The same for an errno value that `site` failed with: a write that hit a full disk, a
// quota or the file-size limit is 101.
IoErrorCode CodeForErrno(IoSite site, int error);

// Makes running out of memory a failure like any other: the run-time error report with
// code 12 (ENOMEM), from texts made now, for a new-handler that may not allocate, and
// the fresh file removed. Once the new configuration file is in place, the report says
// so and the run ends with 0: the save is done. A --check run ends with 2; it replaces
// nothing.
void InstallOutOfMemoryHandler(Reporting reporting = Reporting::kRun);

// Writes the run-time error report and the plain-words line to standard error, undoes
// what must not outlive the run (the terminal's settings, a fresh file not yet in place)
// and exits with `code`; see Reporting for a --check run.
[[noreturn]] void FatalIoError(IoErrorCode code, IoSite site, const IoFailure& failure = {});

}  // namespace zarvo
