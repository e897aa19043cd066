#include "textio/text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/file_system.h"
#include "platform/signals.h"
#include "textio/numbers.h"

namespace zarvo {
namespace {

constexpr char kLf = '\n';

platform::FileSystem& Fs() { return platform::CurrentFileSystem(); }

// A number token ends in front of a byte of code 32 or less (byte 26 among them).
bool IsTokenByte(unsigned char byte) { return byte > 32; }

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TextFile::~TextFile() {
  if (mode_ == Mode::kClosed) return;
  Fs().Close(fd_);
  if (mode_ == Mode::kWriting) {
    platform::SignalBlock block;
    Fs().Remove(fresh_);
    platform::ForgetFreshFile();
  }
}

IoErrorCode TextFile::OpenForReading(const std::string& name) {
  const int error = Fs().OpenForReading(name, &fd_);
  if (error != 0) return static_cast<IoErrorCode>(error);
  mode_ = Mode::kReading;
  position_ = end_ = 0;
  ClearPadding();
  return 0;
}

IoErrorCode TextFile::CreateForWriting(const std::string& name) {
  platform::FileStatus link;
  int error = Fs().LinkStatus(name, &link);
  target_ = name;
  if (error == 0 && S_ISLNK(link.mode)) error = Fs().ResolveLinks(name, &target_);
  platform::FileStatus old;
  if (error == 0) error = Fs().Status(target_, &old);
  if (error == 0 && old.exists) error = Fs().CheckWritable(target_);
  if (error != 0) return static_cast<IoErrorCode>(error);

  replaces_existing_ = old.exists;
  replaced_size_ = old.size;
  permissions_ = old.exists ? old.mode & 07777 : Fs().NewFileMode();
  owner_ = old.owner;
  group_ = old.group;
  fresh_ = target_ + ".XXXXXX";
  platform::SignalBlock block;  // registered in the same step as it is made
  error = Fs().CreateUnique(&fresh_, &fd_);
  if (error != 0) return static_cast<IoErrorCode>(error);
  platform::RegisterFreshFile(fresh_.c_str());
  mode_ = Mode::kWriting;
  end_ = 0;
  return 0;
}

void TextFile::ClearPadding() {
  // Fast reads look at up to kReadAhead bytes past the data: they are then defined, and
  // never a digit or a stop.
  std::memset(buffer_.data() + end_, 'x', kReadAhead);
  scan_ = {};  // the buffer holds new data
}

bool TextFile::Refill() {
  position_ = end_ = 0;
  std::size_t got = 0;
  const int error = Fs().Read(fd_, buffer_.data(), kBufferSize, &got);
  if (error != 0) Fail(IoSite::kRead, error);
  end_ = got;
  ClearPadding();
  return got > 0;
}

std::size_t TextFile::ReadLineInto(char* field, std::size_t capacity) {
  std::size_t length = 0;
  while (Peek() >= 0) {
    const char* start = buffer_.data() + position_;
    const std::size_t available = end_ - position_;
    const std::size_t span = LineStop(start, available);
    const std::size_t kept = std::min(span, capacity - length);
    std::memcpy(field + length, start, kept);
    length += kept;
    position_ += span;
    if (span == available) continue;  // the line goes on in the next buffer
    if (buffer_[position_] == kCr) {
      ++position_;
      if (Peek() == kLf) ++position_;
    }
    break;  // at a byte 26 nothing is consumed
  }
  return length;
}

void TextFile::SkipRestOfLine() {
  char nothing;
  ReadLineInto(&nothing, 0);
}

void TextFile::SkipBlanksSlow() {
  for (int byte = Peek(); byte >= 0 && !IsTokenByte(static_cast<unsigned char>(byte));
       byte = Peek()) {
    ++position_;
  }
}

std::int16_t TextFile::ReadNumberSlow() {
  SkipBlanks();
  if (Peek() < 0) return 0;
  const char* const start = buffer_.data() + position_;
  const char* const end = buffer_.data() + end_;
  const char* byte = start;
  while (byte < end && IsTokenByte(static_cast<unsigned char>(*byte))) ++byte;
  std::string_view token(start, std::min<std::size_t>(byte - start, kTokenLimit));
  position_ += static_cast<std::size_t>(byte - start);
  char kept[kTokenLimit];
  if (byte == end) token = ReadTokenAcrossBuffers(token, kept);
  const auto number = ParseNumber(token);
  if (!number) FatalIoError(kMalformedNumber, IoSite::kReadNumber);
  return *number;
}

std::string_view TextFile::ReadTokenAcrossBuffers(std::string_view head, char* kept) {
  std::memcpy(kept, head.data(), head.size());
  std::size_t length = head.size();
  for (int byte = Peek(); byte >= 0 && IsTokenByte(static_cast<unsigned char>(byte));
       byte = Peek()) {
    if (length < kTokenLimit) kept[length++] = static_cast<char>(byte);
    ++position_;
  }
  return {kept, length};
}

void TextFile::WriteTextInParts(std::string_view text) {
  while (!text.empty()) {
    if (end_ == kBufferSize) Flush();
    const std::size_t part = std::min(text.size(), kBufferSize - end_);
    std::memcpy(buffer_.data() + end_, text.data(), part);
    end_ += part;
    text.remove_prefix(part);
  }
}

void TextFile::WriteNumber(long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteText(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void TextFile::EndLine() { WriteText("\r\n"); }

void TextFile::Flush() {
  for (std::size_t done = 0; done < end_;) {
    std::size_t written = 0;
    const int error = Fs().Write(fd_, buffer_.data() + done, end_ - done, &written);
    if (error != 0) Fail(IoSite::kWrite, error);
    // A write that stores less than it was given has met a full disk.
    if (written < end_ - done) FatalIoError(kDiskFull, IoSite::kWrite);
    done += written;
  }
  end_ = 0;
}

void TextFile::CloseFile() {
  if (mode_ == Mode::kWriting) {
    Flush();
    CommitReplacement();
    return;
  }
  const int error = Fs().Close(fd_);
  mode_ = Mode::kClosed;
  if (error != 0) Fail(IoSite::kCloseReading, error);
}

void TextFile::CommitReplacement() {
  if (int error = Fs().Sync(fd_)) Fail(IoSite::kSync, error);
  if (replaces_existing_) {
    // Only root may give a file away; anyone may keep the group if they belong to it.
    int error = Fs().ChangeOwner(fd_, owner_, group_);
    if (error == EPERM) error = Fs().ChangeOwner(fd_, static_cast<uid_t>(-1), group_);
    if (error != 0 && error != EPERM) Fail(IoSite::kChangeOwner, error);
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  if (int error = Fs().ChangeMode(fd_, permissions_)) Fail(IoSite::kChangeMode, error);
  const int close_error = Fs().Close(fd_);
  mode_ = Mode::kClosed;
  if (close_error != 0) Fail(IoSite::kCloseWriting, close_error);
  {
    platform::SignalBlock block;
    if (int error = Fs().Rename(fresh_, target_)) Fail(IoSite::kRename, error);
    platform::ForgetFreshFile();
    platform::HoldEndingSignalsForTheRest();  // the new file is in place: the run ends with 0
  }
  if (int error = Fs().SyncDirectory(DirectoryOf(target_))) Fail(IoSite::kSyncDirectory, error);
}

void TextFile::Fail(IoSite site, int error) {
  // The fresh file, if any, is removed on the way out; the old file was never touched.
  FatalIoError(CodeForErrno(site, error), site);
}

}  // namespace zarvo
