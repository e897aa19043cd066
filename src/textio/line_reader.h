#pragma once

// Reads a configuration file line by line under the line rules of line_rules.h: one line
// into one bounded field (the rest of the line dropped), number tokens, and the test for
// the end of the data. A field that is longer than its capacity keeps its first
// characters; a line of any length is passed over without being held, but its length is
// told. The reader counts lines as the line rules do, from 1, so that a report can name
// the line a value stood on.
//
// The file goes through one buffer of a fixed size, chosen when the reader is made, so
// memory does not grow with the file. Whatever that size, the reader gives the same
// results: a line end, a CR LF pair or a token may fall across any buffer edge.
//
// The file is read as it was when it was opened: a read that comes up short of its size
// or goes past it, or a status at the reading's end that differs from the one at the
// open, means that it changed while it was read. The reader then takes the data as ended
// (a number that does not parse there is no error of the file's), and EndReading tells.
//
// A failure (a read that fails, a malformed number) is kept, as a stream keeps its
// error: from then on the data is taken as ended, reads give nothing, and EndReading
// hands the failure back (see io_error.h), so that a reader's loop ends where the
// failure stopped it and nothing after it is read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "config/bounded_text.h"
#include "platform/file_system.h"
#include "textio/io_error.h"
#include "textio/line_rules.h"

namespace zarvo {

inline constexpr std::size_t kDefaultReadBufferSize = 64 * 1024;

// Whether the reading's end compares the file's status change time too. Not after a backup's
// hard link, which changes it, nor for a reader after the version check's.
enum class ChangeTime : bool { kIgnore, kCompare };

class LineReader {
 public:
  // Every call on the file goes through `fs`, which must outlive the reader.
  explicit LineReader(platform::FileSystem& fs, std::size_t buffer_size = kDefaultReadBufferSize,
                      LineEnds ends = LineEnds::kCr);
  ~LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Starts reading `file`, found and opened as the driver's FindFile opens it, from its
  // first byte, through its descriptor, which `file` keeps open; gives no failure or the
  // system's. However often it is read, it is the same file: a name swapped meanwhile is
  // never looked up again. It is expected as `file.status` says it was at the open, and
  // unchanged from here on (see platform::StatusToReadBy).
  Failure OpenForReading(const platform::FoundFile& file);
  Failure OpenForReading(const platform::FoundFile&& file) = delete;  // it must stay open

  // Reads the first N characters of the current line into `field` and moves past the
  // line's end.
  template <std::size_t N>
  void ReadLine(BoundedText<N>& field) {
    field.AssignWith([this](char* chars) { return ReadLineInto(chars, N); });
  }
  template <std::size_t N>
  BoundedText<N> ReadLine() {
    BoundedText<N> field;
    ReadLine(field);
    return field;
  }

  // Moves past the end of the current line; does nothing at the end of the data.
  void SkipLine() { ReadLineInto(nullptr, 0); }

  // Passes over bytes that are no token bytes (blanks, tabs, line ends), up to the next
  // token or the end of the data. Inline, as ReadNumber calls it for every token.
  void SkipBlanks() {
    for (int byte = Peek(); byte >= 0 && !IsTokenByte(static_cast<unsigned char>(byte));
         byte = Peek()) {
      if (EndsLine(static_cast<char>(byte), ends_)) {
        PassLineEnd(static_cast<char>(byte));
      } else {
        ++position_;  // a blank, a tab, another control byte, or an LF that ends no line
      }
    }
  }

  // Reads one number token after SkipBlanks; 0 at the end of the data. A malformed token
  // is the reader's failure, kMalformedNumber with its line and the token; 0 then.
  std::int16_t ReadNumber();

  // The number of the line at the current position, from 1: after ReadLine or SkipLine
  // the next line's, after ReadNumber the token's own. A CR LF pair is one line end, and
  // so is an LF where it ends a line.
  long LineNumber() const { return line_ends_ + 1; }

  // The length of the last line read or skipped, all of it, however much of it was kept.
  std::size_t LastLineLength() const { return last_line_length_; }

  // The value the last number token denotes, before ReadNumber cut it to 16 bits.
  std::int64_t LastNumberValue() const { return last_number_value_; }

  // True at the physical end, at a byte 26, or after a failure; consumes nothing.
  bool AtEndOfData() { return Peek() < 0; }

  // The byte that ended the last line read or skipped (CR or LF), or 0 when the data
  // ended it. Read with LineEnds::kCrOrLf, the first line's tells how the file's lines
  // end.
  char LastLineEnd() const { return last_line_end_; }

  // True once a failure stopped the reading: what a reader lists from then on is dropped.
  bool Failed() const { return failure_.ends_the_run; }

  // Ends the reading of the file, which stays open. Gives the failure that stopped the
  // reading, or kChangedWhileRead when the file changed while it was read: a read came up
  // short of its size or went past it, or its size or modification time (and with
  // ChangeTime::kCompare its status change time) is not what it was at the open; or no
  // failure.
  Failure EndReading(ChangeTime change_time = ChangeTime::kIgnore);

 private:
  // Copies at most `capacity` bytes of the rest of the line to `field` and moves past
  // the line's end; gives the bytes copied.
  std::size_t ReadLineInto(char* field, std::size_t capacity);
  // Moves past the line end `stop` at the current position, with the LF of a CR LF pair.
  // Inline: it runs once per line, and a call costs the reader a tenth of its time.
  void PassLineEnd(char stop) {
    ++position_;
    ++line_ends_;
    // The LF of a CR LF pair may be the first byte of the next buffer.
    if (stop == kCr && Peek() == kLf) ++position_;
  }
  // The byte at the current position, refilling the buffer when it is used up; -1 at the
  // end of the data. Inline: the number and blank loops call it for every byte.
  int Peek() {
    if (position_ == data_end_ && !Refill()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }
  // Reads the next bufferful; false at the end of the data.
  bool Refill();
  // Takes the data as ended, for `failure` (kChangedWhileRead: the file changed meanwhile).
  void Stop(Failure failure);
  // True when the file's size or modification time is no longer what it was at the open.
  bool ChangedSinceOpen();
  // The data in the buffer from the current position on.
  std::string_view Buffered() const { return {buffer_ + position_, data_end_ - position_}; }

  platform::FileSystem& fs_;
  const std::size_t buffer_size_;
  const LineEnds ends_;
  // The buffer starts on a page: the kernel copies a file into a buffer that starts a
  // few bytes past a page's start several times slower (measured: 0.84 s instead of
  // 0.15 s for 1 GiB). It is cut from a block a page longer, which the allocator hands
  // whole to the next reader: an aligned block is split, its pieces are taken by other
  // allocations, and each directory's reader in a long run would start pages of its own.
  static constexpr std::size_t kPage = 4096;
  std::unique_ptr<char[]> storage_;
  char* buffer_ = nullptr;  // in storage_, on a page
  int fd_ = -1;                    // the found file's, not the reader's own
  platform::FileStatus expected_;  // at the open, to compare at the end
  std::int64_t bytes_read_ = 0;
  bool at_file_end_ = false;  // a read came up short: a regular file has no more
  Failure failure_;           // sticky: the first failure, which stopped the reading
  std::size_t position_ = 0;  // next byte to read
  std::size_t end_ = 0;       // bytes in the buffer
  std::size_t data_end_ = 0;  // where the data ends in it: end_, or the first byte 26
  char last_line_end_ = 0;
  long line_ends_ = 0;  // passed so far
  std::size_t last_line_length_ = 0;
  std::int64_t last_number_value_ = 0;
};

// Inlined into each caller: it runs once per line, and its call and frame cost the 1.02
// reader an eighth of its instructions (measured under callgrind).
[[gnu::always_inline]] inline std::size_t LineReader::ReadLineInto(char* field,
                                                                   std::size_t capacity) {
  std::size_t length = 0;
  std::size_t line_length = 0;
  last_line_end_ = 0;
  while (Peek() >= 0) {
    const std::string_view data = Buffered();
    const std::size_t span = LineStop(data, ends_);
    const std::size_t kept = std::min(span, capacity - length);
    if (kept > 0) std::memcpy(field + length, data.data(), kept);
    length += kept;
    line_length += span;
    position_ += span;
    if (span == data.size()) continue;  // the line goes on in the next buffer, if any
    last_line_end_ = data[span];
    PassLineEnd(data[span]);
    break;
  }
  last_line_length_ = line_length;
  return length;
}

}  // namespace zarvo
