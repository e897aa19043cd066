#pragma once

// A failure as a value: what failed, where, and about which file. It is made where the
// system call fails and handed up through the return values (or kept sticky, as a
// stream keeps its error, by LineReader and ReplacementFile) to the driver, which alone
// writes the run-time error report, "Runtime error NNN at XXXX:XXXX." and one line in
// plain words, and ends the run (see driver/failure_report.h). The code of a failure,
// and so the run's status, is given here alone, by ExitCodeOf.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

// The codes that are no errno value.
inline constexpr int kDiskFull = 101;
inline constexpr int kMalformedNumber = 106;
// The file is no longer the one that was read, or a file appeared where a fresh one was
// to go, or another run holds the board: nothing was replaced, and a new run may succeed
// (EX_TEMPFAIL).
inline constexpr int kFileChanged = 75;

// Where a failure that ends the run happened, printed as the report's location: the high
// half names the unit (0001 reading, 0002 writing, 0003 the console, 0004 memory), the
// low half the operation. kNone: a failure that the run's transcript tells (a file that
// cannot be opened, a save refused), with no report.
enum class IoSite : std::uint32_t {
  kNone = 0,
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

// How a failure that ends the run ends it: as a run's, or as a --check run's, which also
// says in its one line on standard output that the file could not be converted, and ends
// with status 2, the status of a directory that could not be looked at.
enum class Reporting : bool { kRun, kCheck };

// The status of a --check run's directory, as diff and cmp give theirs.
enum CheckStatus : int { kNothingToDo = 0, kWouldWrite = 1, kCannotConvert = 2 };

// What failed. (g++ 12 takes kMalformedNumber for a shadow of the code above, though a
// scoped enumerator is named only as FailureKind::kMalformedNumber: a false alarm.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class FailureKind : std::uint8_t {
  kNone,
  kSystem,   // a system call: `error` is its errno value
  kChanged,  // the file changed while it was read or moved while it was opened, or a file
             // appeared under a name that was to be made
  kShortWrite,       // a write of the new file stored less than it was given; `error` is
                     // the errno value of the next write, which says why (0: it gave none)
  kMalformedNumber,  // a number token that is none: `line` and `token` say which
  kNotRegularFile,   // a FIFO, a device or a socket where the file was
  kBoardTaken,       // another run that may write holds the board's folder
};
#pragma GCC diagnostic pop

struct [[nodiscard]] Failure {
  FailureKind kind = FailureKind::kNone;
  int error = 0;
  IoSite site = IoSite::kNone;
  // The file the failed operation was on, by its path from the directory the program was
  // started in: the fresh file for a write, the replaced file for the folder's sync;
  // empty where the driver knows it (the configuration file that a reader reads).
  std::string file{};
  long line = 0;  // a malformed number's line, from 1
  std::string token{};

  explicit operator bool() const { return kind != FailureKind::kNone; }
  // True for a failure that ends the run with the run-time error report.
  bool EndsTheRun() const { return site != IoSite::kNone; }
  bool Is(FailureKind k) const { return kind == k; }
  bool IsErrno(int e) const { return kind == FailureKind::kSystem && error == e; }
  // Whether the failure's code (see ExitCodeOf) is `code`.
  friend bool operator==(const Failure& failure, int code);
};

// The failure of a system call that gave `error` (none for 0), at `site`.
inline Failure SystemFailure(int error, IoSite site = IoSite::kNone) {
  if (error == 0) return {};
  return {.kind = FailureKind::kSystem, .error = error, .site = site};
}
inline Failure ChangedFailure() { return {.kind = FailureKind::kChanged}; }

// The program's code for `failure`, and so the run's exit status: an errno value as it
// is, kFileChanged, kDiskFull, kMalformedNumber, or EINVAL for a file that is not a
// regular one; 0 for no failure. Every failure becomes a code here.
int ExitCodeOf(const Failure& failure);

// The system's reason for `failure`, as the report's plain-words line gives it: the
// errno value's text, or, for a short write that gave none, the disk-full words.
std::string_view ReasonOf(const Failure& failure);

// "Runtime error NNN at XXXX:XXXX.", made into `line` without allocating.
using ReportLine = std::array<char, 128>;
std::string_view RuntimeErrorLine(ReportLine& line, int code, IoSite site);

}  // namespace zarvo
