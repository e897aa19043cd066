#pragma once

// A failure as a value: what failed (a kind of its own for every reason), where, what it
// is about, and whether it ends the run. It is made where the system call fails or the
// look finds what it must not, and handed up through the return values (or kept sticky,
// as a stream keeps its error, by LineReader and ReplacementFile) to the driver, which
// alone reports it: for one that ends the run, the run-time error report, "Runtime error
// NNN at XXXX:XXXX." and one line in plain words; for any other, one line that says why
// (see driver/failure_report.h). The code of a failure, and so the run's status, is
// given here alone, by ExitCodeOf.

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
// low half the operation. kNone: a failure that does not end the run (a file that cannot
// be opened, a save refused), which the run's transcript tells.
enum class IoSite : std::uint32_t {
  kNone = 0,
  kRead = 0x0001'0001,
  kReadNumber = 0x0001'0002,
  // 0x0001'0003 was the reader's close: the readers read the found file's own
  // descriptor, which the run closes. The number is not given again.
  kWrite = 0x0002'0001,
  kSync = 0x0002'0002,
  kChangeOwner = 0x0002'0003,
  kChangeMode = 0x0002'0004,
  kCloseWriting = 0x0002'0005,
  kRename = 0x0002'0006,
  kSyncDirectory = 0x0002'0007,
  kCopyAccessAcl = 0x0002'0008,
  kCopyAttribute = 0x0002'0009,
  // 0x0002'000A was the SELinux label's: a label not kept never ends the run, it is a
  // failure of its own kind (kLabelNotKept). The number is not given again.
  kWriteOutput = 0x0002'000B,  // the new file, to standard output (-o -)
  kConsole = 0x0003'0001,
  kConsoleInput = 0x0003'0002,
  kMemory = 0x0004'0001,
};

// What failed. Each kind that is no system call's is the program's own, and says which
// of the ways the file could not be used it was; ExitCodeOf gives its code. (g++ 12 takes
// kMalformedNumber for a shadow of the code above, though a scoped enumerator is named
// only as FailureKind::kMalformedNumber: a false alarm.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class FailureKind : std::uint8_t {
  kNone,
  kSystem,            // a system call: `error` is its errno value
  kNoFile,            // no entry at all under the name looked for
  kMovedWhileOpened,  // the name was moved, or came to hold another file, while it was opened
  kChangedWhileRead,  // the file changed while it was read
  kChangedMeanwhile,  // the name no longer holds the file that was read, unchanged, where it
                      // is to be replaced (or, for the backup, its ".bak" kept changing)
  kAppeared,          // a file appeared under the name that a fresh file was to get
  kShortWrite,        // a write of the new file stored less than it was given; `error` is
                      // the errno value of the next write, which says why (0: it gave none)
  kMalformedNumber,   // a number token that is none: `line` and `token` say which
  kNotRegularFile,    // a FIFO, a device or a socket where the file was
  kIsADirectory,      // a folder where the file was, or under the backup's name
  kMountPoint,        // a file mounted over the name, which no rename can replace
  kOwnerNotKept,      // the old file's owner, which the new file cannot get from this user;
                      // `error` is the system's answer where it gave one
  kLabelNotKept,      // the old file's SELinux label: `error` is the system's reason
  kNameTaken,         // the name of -o FILE holds a file already
  kNotOurs,           // a ".bak" of another user's, in a folder with the sticky bit
  kAppendOnlyOrImmutable,  // an entry flagged so (chattr +a, +i), which no rename may
                           // replace, remove or move
  kBoardTaken,        // another run that may write holds the board's folder
};
#pragma GCC diagnostic pop

// Which file a failure leaves as it was, and so which one its words name.
enum class About : std::uint8_t {
  kConfig,  // the configuration file (and the new file that was to replace it)
  kFolder,  // the folder that holds it, which could not be listed or opened
  kBackup,  // its backup, the ".bak" file (or the copy made for it)
  kOutput,  // the file that -o names
};

struct [[nodiscard]] Failure {
  FailureKind kind = FailureKind::kNone;
  int error = 0;
  // Where a failure that ends the run happened, which its report gives.
  IoSite site = IoSite::kNone;
  About about = About::kConfig;
  // True for a failure that ends the run with the run-time error report; false for one
  // that leaves every file as it was and lets the run end as usual, after one line that
  // says why.
  bool ends_the_run = false;
  // The file the failed operation was on, by its path from the directory the program was
  // started in: the fresh file for a write, the replaced file for the folder's sync;
  // empty where the driver knows it (the configuration file that a reader reads).
  std::string file{};
  long line = 0;  // a malformed number's line, from 1
  std::string token{};

  explicit operator bool() const { return kind != FailureKind::kNone; }
  bool Is(FailureKind k) const { return kind == k; }
  // Whether the failure's code (see ExitCodeOf) is `code`.
  friend bool operator==(const Failure& failure, int code);
};

// The failure of a system call that gave `error` (none for 0), about `about`: the run
// goes on to say why.
inline Failure SystemFailure(int error, About about = About::kConfig) {
  if (error == 0) return {};
  return {.kind = FailureKind::kSystem, .error = error, .about = about};
}
// The failure of a system call that gave `error` at `site`, which ends the run.
inline Failure FatalFailure(int error, IoSite site) {
  return {.kind = FailureKind::kSystem, .error = error, .site = site, .ends_the_run = true};
}
// A failure of the program's own `kind`, about `about`: the run goes on to say why.
inline Failure FailureOf(FailureKind kind, About about = About::kConfig) {
  return {.kind = kind, .about = about};
}

// The program's code for `failure`, and so the run's exit status: a system call's errno
// value as it is; kFileChanged for a file that changed or appeared; kDiskFull,
// kMalformedNumber; for the other kinds the errno value that the same refusal by the
// system would give (EINVAL for a file that is not a regular one, EISDIR, EBUSY for a
// mount point, EEXIST for a name taken, EPERM for an owner, a label or a ".bak" that
// cannot be kept and for an entry append-only or immutable); 0 for no failure. Every failure becomes a code here.
int ExitCodeOf(const Failure& failure);

// The system's reason for `failure`, as the plain-words line gives it: its errno value's
// text; for a short write that gave none, the disk-full words; for a kind of the
// program's own, the text of its code.
std::string_view ReasonOf(const Failure& failure);

// "Runtime error NNN at XXXX:XXXX.", made into `line` without allocating.
using ReportLine = std::array<char, 128>;
std::string_view RuntimeErrorLine(ReportLine& line, int code, IoSite site);

}  // namespace zarvo
