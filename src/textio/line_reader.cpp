#include "textio/line_reader.h"

#include <utility>

#include "platform/file_system.h"
#include "textio/line_rules.h"
#include "textio/numbers.h"

namespace zarvo {
namespace {

// A number token keeps its first 32 bytes; the rest are consumed and dropped.
constexpr std::size_t kTokenLimit = 32;

}  // namespace

LineReader::LineReader(platform::FileSystem& fs, std::size_t buffer_size, LineEnds ends)
    : fs_(fs),
      buffer_size_(buffer_size),
      ends_(ends),
      storage_(new char[buffer_size + kPage]) {
  const auto start = reinterpret_cast<std::uintptr_t>(storage_.get());
  buffer_ = storage_.get() + (kPage - start % kPage) % kPage;
}

Failure LineReader::OpenForReading(const platform::FoundFile& file) {
  position_ = end_ = data_end_ = 0;
  line_ends_ = 0;
  bytes_read_ = 0;
  at_file_end_ = false;
  failure_ = {};
  fd_ = file.file.get();
  if (const int error = platform::StatusToReadBy(fs_, fd_, &expected_)) {
    return SystemFailure(error);
  }
  // Not as it was found: what is read now is not the file that a save would check.
  if (!platform::SameContent(expected_, file.status))
    failure_ = FailureOf(FailureKind::kChangedWhileRead);
  return {};
}

bool LineReader::Refill() {
  if (failure_) return false;
  if (data_end_ < end_) return false;  // at a byte 26: nothing after it is ever read
  position_ = end_ = data_end_ = 0;
  if (at_file_end_) return false;
  if (const int error = fs_.Read(fd_, bytes_read_, buffer_, buffer_size_, &end_)) {
    Stop(FatalFailure(error, IoSite::kRead));
    return false;
  }
  bytes_read_ += static_cast<std::int64_t>(end_);
  // A regular file gives less than was asked only at its end.
  at_file_end_ = end_ < buffer_size_;
  if (bytes_read_ > expected_.size || (at_file_end_ && bytes_read_ < expected_.size)) {
    Stop(FailureOf(FailureKind::kChangedWhileRead));
    return false;
  }
  data_end_ = DataLength({buffer_, end_});
  return data_end_ > 0;
}

void LineReader::Stop(Failure failure) {
  failure_ = std::move(failure);
  position_ = end_ = data_end_ = 0;
}

bool LineReader::ChangedSinceOpen() {
  platform::FileStatus now;
  if (const int error = fs_.StatusOf(fd_, &now)) {
    Stop(FatalFailure(error, IoSite::kRead));
    return false;
  }
  return !platform::SameContent(now, expected_);
}

std::int16_t LineReader::ReadNumber() {
  SkipBlanks();
  char token[kTokenLimit];
  std::size_t length = 0;
  for (int byte = Peek(); byte >= 0 && IsTokenByte(static_cast<unsigned char>(byte));
       byte = Peek()) {
    if (length < kTokenLimit) token[length++] = static_cast<char>(byte);
    ++position_;
  }
  last_number_value_ = 0;
  if (length == 0) return 0;  // the data ended before a token
  const auto number = NumberValue({token, length});
  if (!number) {
    if (failure_) return 0;  // the token was cut where the reading stopped
    if (ChangedSinceOpen()) {
      Stop(FailureOf(FailureKind::kChangedWhileRead));
    } else if (!failure_) {
      Stop({.kind = FailureKind::kMalformedNumber,
            .site = IoSite::kReadNumber,
            .ends_the_run = true,
            .line = LineNumber(),  // a token holds no line end
            .token = std::string(token, length)});
    }
    return 0;
  }
  last_number_value_ = *number;
  return LowSixteenBits(*number);
}

Failure LineReader::EndReading(ChangeTime change_time) {
  const int fd = fd_;
  fd_ = -1;
  // Nothing more is asked of the file after a failure that stopped the reading.
  if (failure_.ends_the_run) return std::move(failure_);
  platform::FileStatus now;
  if (const int error = fs_.StatusOf(fd, &now)) return FatalFailure(error, IoSite::kRead);
  const bool same_change_time =
      change_time == ChangeTime::kIgnore || platform::SameChangeTime(now, expected_);
  if (failure_ || !platform::SameContent(now, expected_) || !same_change_time) {
    return FailureOf(FailureKind::kChangedWhileRead);
  }
  return {};
}

}  // namespace zarvo
