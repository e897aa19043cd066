#pragma once

// One open configuration file, for reading or for writing, under the line rules that
// every layout shares. A line ends at CR, and an LF right after that CR belongs to the
// line end; an LF anywhere else is an ordinary character. The data ends at the physical
// end or at a byte 26, which is never read past. Lines are written ended by CR LF.
//
// Reading and writing go through a fixed buffer, so memory does not grow with a file's
// size. Opening gives a code; every other operation that fails ends the run with the
// run-time error report (see io_error.h).
//
// Writing never touches the file it replaces: the lines go into a fresh file in the same
// directory, which CloseFile renames over the old one. If the run ends before that, in
// any way, the fresh file is removed and the old file stays as it was.

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "config/bounded_text.h"
#include "textio/io_error.h"
#include "textio/line_scan.h"

namespace zarvo {

class TextFile {
 public:
  TextFile() = default;
  // A file still open is closed without a report; an unfinished fresh file is removed.
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens the regular file `name` for reading; gives 0 or the failure's errno value
  // (EISDIR for a directory, EINVAL for a FIFO or device).
  [[nodiscard]] IoErrorCode OpenForReading(const std::string& name);

  // Starts the replacement of `name` (the file a link leads to, if it is one) by making a
  // fresh file beside it. Gives 0, or the errno value when the fresh file cannot be made
  // or `name` exists and this process may not write it.
  [[nodiscard]] IoErrorCode CreateForWriting(const std::string& name);

  // Moves past the end of the current line; does nothing at the end of the data.
  void SkipLine() {
    // After a field or a number, the line end is usually next.
    if (end_ - position_ >= 2 && buffer_[position_] == kCr) {
      position_ += buffer_[position_ + 1] == '\n' ? 2 : 1;
      return;
    }
    SkipRestOfLine();
  }
  // Reads the first N characters of the current line and moves past its end: one line
  // into one field, the rest of the line dropped.
  template <std::size_t N>
  BoundedText<N> ReadLine() {
    BoundedText<N> field;
    ReadLine(field);
    return field;
  }
  // The same, straight into `field`.
  template <std::size_t N>
  void ReadLine(BoundedText<N>& field) {
    field.AssignWith([this](char* chars) { return ReadLineInto<N>(chars); });
  }
  // Passes over bytes of code 32 or less (blanks, tabs, line ends), stopping at the end
  // of the data.
  void SkipBlanks() {
    const bool at_token = end_ > position_ && static_cast<unsigned char>(buffer_[position_]) > 32;
    if (!at_token) SkipBlanksSlow();
  }
  // Reads one number token, passing over bytes of code 32 or less (blank lines too); 0
  // at the end of the data. A malformed token ends the run with code 106.
  std::int16_t ReadNumber() {
    // Fast: up to 9 decimal digits, ended inside the buffer, as nearly every number is.
    // The digits cannot run past the buffer's end: a non-digit always stands behind it.
    const char* const start = buffer_.data() + position_;
    const char* byte = start;
    std::uint32_t value = 0;
    for (; static_cast<unsigned char>(*byte - '0') <= 9; ++byte) {
      value = value * 10 + static_cast<std::uint32_t>(*byte - '0');
    }
    const auto length = static_cast<std::size_t>(byte - start);
    if (length == 0 || length > 9 || byte == buffer_.data() + end_ ||
        static_cast<unsigned char>(*byte) > 32) {
      return ReadNumberSlow();
    }
    position_ += length;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }
  // Reads lines N at a time for as long as they come quickly: each group of N lines is
  // given to `take` while all of them end with a CR inside the buffer, as nearly all
  // lines do. `take` gives true when it has used the lines, which are then consumed, or
  // false, which leaves them unread and ends the call; so does a group that is not whole
  // in the buffer. Each line's text is followed by at least 255 readable bytes.
  template <std::size_t N, typename Take>
  void TakeLines(Take take) {
    StopScan scan = ScanFromPosition();
    for (;;) {
      StopScan ahead = scan;
      std::array<std::string_view, N> lines;
      if (!PeekLines(ahead, lines) || !take(std::as_const(lines))) break;
      scan = ahead;
    }
    position_ = scan.position;
    scan_ = scan;
  }
  // True at the physical end or at a byte 26; consumes nothing.
  bool AtEndOfData() { return Peek() < 0; }

  void WriteText(std::string_view text) {
    if (text.size() > kBufferSize - end_) return WriteTextInParts(text);
    std::memcpy(buffer_.data() + end_, text.data(), text.size());  // the common case: it fits
    end_ += text.size();
  }
  void WriteNumber(long value);
  void EndLine();

  // Reading: closes the file. Writing: writes out the buffer, syncs the fresh file, gives
  // it the old file's permission bits (0666 less the umask for a new file) and, where
  // the process may, its owner and group, and renames it over the old file.
  void CloseFile();

 private:
  enum class Mode { kClosed, kReading, kWriting };
#ifdef ZARVO_TEXT_BUFFER_SIZE
  // The fuzz targets use a tiny buffer, so that every input crosses its edges.
  static constexpr std::size_t kBufferSize = ZARVO_TEXT_BUFFER_SIZE;
#else
  static constexpr std::size_t kBufferSize = 64 * 1024;
#endif
  static constexpr std::size_t kTokenLimit = 32;  // a number token keeps its first 32 bytes
  // Fast reads may look at this many bytes behind the data: LineStop's block or the 64
  // bytes that PeekLines scans at once, and a field's 255 copied at once.
  static constexpr std::size_t kReadAhead = std::max<std::size_t>(kLineScanPadding, 64) + 255;

  // Where a scan for line ends stands: the set bits of `stops` are the CRs and bytes 26
  // from `position` on in the 64 bytes from `window` on.
  struct StopScan {
    std::size_t position = static_cast<std::size_t>(-1);  // -1: no scan yet
    std::size_t window = 0;
    std::uint64_t stops = 0;
  };
  // The scan at the current position: the one that TakeLines left there, or a new one.
  StopScan ScanFromPosition() const {
    if (scan_.position == position_) return scan_;
    const std::size_t window = position_ & ~std::size_t{63};
    const std::uint64_t stops = StopMask64(buffer_.data() + window);
    return {position_, window, stops & (~std::uint64_t{0} << (position_ - window))};
  }
  // The texts of the N lines from `scan` on, and `scan` moved past them, when each of
  // them ends with a CR inside the buffer and the byte after it is there too (it may be
  // the line end's LF); false otherwise. The stops are taken one by one from the masks
  // of 64-byte windows.
  template <std::size_t N>
  bool PeekLines(StopScan& scan, std::array<std::string_view, N>& lines) const {
    const char* const data = buffer_.data();
    // Unrolled, the lines' texts stay in registers.
#pragma GCC unroll 4
    for (std::string_view& line : lines) {
      while (scan.stops == 0) {
        scan.window += 64;
        if (scan.window >= end_) return false;
        scan.stops = StopMask64(data + scan.window);
      }
      const std::size_t stop = scan.window + static_cast<std::size_t>(std::countr_zero(scan.stops));
      scan.stops &= scan.stops - 1;
      if (stop + 1 >= end_ || data[stop] != kCr) return false;
      line = {data + scan.position, stop - scan.position};
      scan.position = stop + (data[stop + 1] == '\n' ? 2 : 1);
    }
    return true;
  }
  std::size_t ReadLineInto(char* field, std::size_t capacity);
  // The same, fast where the whole line and its end are in the buffer, as they nearly
  // always are: N bytes are copied at once, of which the returned length counts.
  template <std::size_t N>
  std::size_t ReadLineInto(char* chars) {
    static_assert(N <= kReadAhead, "the copy of N bytes stays inside the buffer's padding");
    const char* start = buffer_.data() + position_;
    const std::size_t available = std::min(end_ - position_, N + 64);
    if (available > 0) {
      const std::size_t span = LineStop(start, available);
      if (span + 1 < available && start[span] == kCr) {
        std::memcpy(chars, start, N);
        position_ += span + (start[span + 1] == '\n' ? 2 : 1);
        return std::min(span, N);
      }
    }
    return ReadLineInto(chars, N);
  }
  void SkipRestOfLine();
  std::int16_t ReadNumberSlow();
  void SkipBlanksSlow();
  // Reads the rest of a number token that reaches the buffer's end into `kept`, after
  // `head`, its first bytes; gives the first 32 bytes of the token.
  std::string_view ReadTokenAcrossBuffers(std::string_view head, char* kept);
  void WriteTextInParts(std::string_view text);
  // The byte at the current position, or -1 at the end of the data.
  int Peek() {
    if (position_ == end_ && !Refill()) return -1;
    const char byte = buffer_[position_];
    return byte == kEndOfData ? -1 : static_cast<unsigned char>(byte);
  }
  // Refills an exhausted buffer; false at the physical end.
  bool Refill();
  // Fills the bytes behind the data that a fast read may look at or copy.
  void ClearPadding();
  void Flush();
  void CommitReplacement();
  [[noreturn]] void Fail(IoSite site, int error);

  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  std::size_t position_ = 0;  // next byte to read
  std::size_t end_ = 0;       // bytes in the buffer
  StopScan scan_;             // where the last TakeLines ended
  // Writing: the file to replace, the fresh file and what the fresh file is to become.
  std::string target_;
  std::string fresh_;
  bool replaces_existing_ = false;
  off_t replaced_size_ = 0;
  mode_t permissions_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  std::array<char, kBufferSize + kReadAhead> buffer_;
};

}  // namespace zarvo
