#pragma once

// Replaces a file as a whole, or not at all. The new content goes into a fresh file
// beside the old one, through one fixed buffer; Commit syncs it, gives it the old file's
// owner and permission bits, renames it over the old file and syncs the folder. Until
// the rename, the old file is never touched: if the run ends before it, in any way, the
// fresh file is removed and the old file stays as it was.
//
// Lines are written ended by CR LF. Create gives a code; every other operation that
// fails ends the run with the run-time error report (see io_error.h).

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "textio/io_error.h"

namespace zarvo {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // removes a fresh file that was not committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the replacement of `name` (the file a link leads to, if it is one) by making a
  // fresh file beside it. Gives 0, or the errno value when the fresh file cannot be made
  // or `name` exists and this process may not write it.
  [[nodiscard]] IoErrorCode CreateForWriting(const std::string& name);

  void WriteText(std::string_view text);
  void WriteNumber(long value);
  void EndLine() { WriteText("\r\n"); }

  // Writes out the buffer and puts the fresh file in place of the old one, with the old
  // file's permission bits (0666 less the umask for a new file) and, where the process
  // may, its owner and group.
  void Commit();

 private:
  void Flush();
  [[noreturn]] void Fail(IoSite site, int error);
  // What the run-time error report says about a failure on `file`.
  IoFailure Failure(const std::string& file) const;

  static constexpr std::size_t kBufferSize = 64 * 1024;

  int fd_ = -1;
  bool committed_ = false;
  std::string name_;    // the file to replace, by the name the caller gave
  std::string target_;  // the file to replace, links followed
  std::string fresh_;   // the fresh file beside it
  bool replaces_existing_ = false;
  mode_t permissions_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  std::size_t end_ = 0;  // bytes in the buffer
  std::array<char, kBufferSize> buffer_;
};

}  // namespace zarvo
