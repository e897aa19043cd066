#include "textio/io_error.h"

#include <array>
#include <cerrno>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "textio/diagnostic_text.h"

namespace zarvo {
namespace {

// The texts of the report live here rather than with the driver's messages: the
// text-file layer ends the run itself and may not reach up into the driver.

// The report's first words; "NNN at XXXX:XXXX." follows.
constexpr std::string_view kRuntimeError = "Runtime error ";

// The plain-words line: kLead, what failed, kReasonLead and the system's reason (none for
// a malformed number, whose words say it all), kOutcomeLead and what became of the
// configuration file.
constexpr std::string_view kLead = "zarvo-convert: ";
constexpr std::string_view kReasonLead = ": ";
constexpr std::string_view kOutcomeLead = "; ";
// Each followed by the file's path, quoted.
constexpr std::string_view kCouldNotRead = "could not read ";
constexpr std::string_view kCouldNotClose = "could not close ";
constexpr std::string_view kCouldNotWrite = "could not write ";
constexpr std::string_view kCouldNotSync = "could not sync ";
constexpr std::string_view kCouldNotSyncEnd = " to the disk";
constexpr std::string_view kCouldNotGiveOwner = "could not give the old file's owner to ";
constexpr std::string_view kCouldNotGiveMode = "could not give the old file's permissions to ";
constexpr std::string_view kCouldNotGiveAcl = "could not give the old file's access list to ";
constexpr std::string_view kCouldNotGiveAttributes =
    "could not give the old file's extended attributes to ";
constexpr std::string_view kCouldNotRename = "could not rename ";
constexpr std::string_view kCouldNotRenameTo = " to ";
constexpr std::string_view kCouldNotSyncFolder = "could not sync the folder that holds ";
constexpr std::string_view kCouldNotWriteTranscript =
    "could not write the transcript to standard output";
// The file's path, escaped, kAtLine, the line's number, kTokenStart, the token, quoted,
// and kTokenEnd: "Zarvo.Cfg:7: 'x' is not a number", the place as compilers write it.
constexpr std::string_view kAtLine = ":";
constexpr std::string_view kTokenStart = ": ";
constexpr std::string_view kTokenEnd = " is not a number";
constexpr std::string_view kDiskIsFull = "the disk is full";
// What became of the configuration file: its path, quoted, then one of these ends.
constexpr std::string_view kIsUnchanged = " is unchanged";
constexpr std::string_view kWasNotCreated = " was not created";
constexpr std::string_view kNewFileStart = "the new ";
constexpr std::string_view kNewFileInPlace = " is in place";
constexpr std::string_view kNothingChanged = "no configuration file was changed";
// Out of memory, whole lines made before they are needed: the file's name is not known.
constexpr std::string_view kOutOfMemory =
    "zarvo-convert: the program ran out of memory; no configuration file was changed";
constexpr std::string_view kOutOfMemoryReplaced =
    "zarvo-convert: the program ran out of memory; the new configuration file is in place";

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr void PutHex(char* out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kHexDigits[value & 0xF];
}

// "NNN at XXXX:XXXX.", ended by a NUL.
using Detail = std::array<char, 18>;
constexpr Detail DetailOf(IoErrorCode code, IoSite site) {
  Detail detail{};
  std::string_view("000 at 0000:0000.").copy(detail.data(), detail.size() - 1);
  detail[0] = static_cast<char>('0' + code / 100 % 10);
  detail[1] = static_cast<char>('0' + code / 10 % 10);
  detail[2] = static_cast<char>('0' + code % 10);
  const auto location = static_cast<std::uint32_t>(site);
  PutHex(detail.data() + 7, location >> 16);
  PutHex(detail.data() + 12, location & 0xFFFF);
  return detail;
}

// Made before it is needed: the new-handler may not allocate.
constexpr Detail kOutOfMemoryDetail = DetailOf(ENOMEM, IoSite::kMemory);

void OnOutOfMemory() {
  const bool replaced = platform::NewFileInPlace();
  platform::WriteErrorLine(kRuntimeError, kOutOfMemoryDetail.data());
  platform::WriteErrorLine(replaced ? kOutOfMemoryReplaced : kOutOfMemory);
  platform::ExitAfterCleanup(replaced ? 0 : ENOMEM);
}

std::string MalformedNumber(const IoFailure& failure) {
  return Escaped(failure.file) + std::string(kAtLine) + std::to_string(failure.line) +
         std::string(kTokenStart) + Quoted(failure.token) + std::string(kTokenEnd);
}

std::string WhatFailed(IoSite site, const IoFailure& failure) {
  const std::string file = Quoted(failure.file);
  switch (site) {
    case IoSite::kRead:
      return std::string(kCouldNotRead) + file;
    case IoSite::kReadNumber:
      return MalformedNumber(failure);
    case IoSite::kCloseReading:
    case IoSite::kCloseWriting:
      return std::string(kCouldNotClose) + file;
    case IoSite::kWrite:
      return std::string(kCouldNotWrite) + file;
    case IoSite::kSync:
      return std::string(kCouldNotSync) + file + std::string(kCouldNotSyncEnd);
    case IoSite::kChangeOwner:
      return std::string(kCouldNotGiveOwner) + file;
    case IoSite::kChangeMode:
      return std::string(kCouldNotGiveMode) + file;
    case IoSite::kCopyAccessAcl:
      return std::string(kCouldNotGiveAcl) + file;
    case IoSite::kCopyAttribute:
    case IoSite::kCopyLabel:
      return std::string(kCouldNotGiveAttributes) + file;
    case IoSite::kRename:
      return std::string(kCouldNotRename) + file + std::string(kCouldNotRenameTo) +
             Quoted(failure.config);
    case IoSite::kSyncDirectory:
      return std::string(kCouldNotSyncFolder) + file;
    case IoSite::kConsole:
    case IoSite::kMemory:
      break;
  }
  return std::string(kCouldNotWriteTranscript);
}

std::string Reason(IoErrorCode code, IoSite site) {
  if (site == IoSite::kReadNumber) return {};
  const std::string_view reason = code == kDiskFull ? kDiskIsFull : platform::ErrorText(code);
  return std::string(kReasonLead) + std::string(reason);
}

std::string NewFileInPlace(std::string_view config) {
  return std::string(kNewFileStart) + Quoted(config) + std::string(kNewFileInPlace);
}

std::string WhatBecameOfTheConfiguration(const IoFailure& failure) {
  if (failure.replaced) return NewFileInPlace(failure.config);
  if (failure.config.empty()) return std::string(kNothingChanged);
  return Quoted(failure.config) +
         std::string(failure.config_exists ? kIsUnchanged : kWasNotCreated);
}

}  // namespace

IoErrorCode CodeForErrno(int error) {
  return error == EAGAIN ? kFileChanged : static_cast<IoErrorCode>(error);
}

IoErrorCode CodeForErrno(IoSite site, int error) {
  const bool disk_full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  return site == IoSite::kWrite && disk_full ? kDiskFull : CodeForErrno(error);
}

void InstallOutOfMemoryHandler() { std::set_new_handler(OnOutOfMemory); }

void FatalIoError(IoErrorCode code, IoSite site, const IoFailure& failure) {
  const Detail detail = DetailOf(code, site);
  platform::WriteErrorLine(kRuntimeError, detail.data());
  const std::string words = WhatFailed(site, failure) + Reason(code, site) +
                            std::string(kOutcomeLead) + WhatBecameOfTheConfiguration(failure);
  platform::WriteErrorLine(kLead, words);
  platform::ExitAfterCleanup(code);
}

}  // namespace zarvo
