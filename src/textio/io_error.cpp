#include "textio/io_error.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <new>
#include <string>

#include "messages.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// What the plain-words line says first, for each site that fails; the console's and
// memory's failure, which name no file, are the transcript's.
struct SiteWords {
  IoSite site;
  std::string_view pattern;
};
constexpr SiteWords kSiteWords[] = {
    {IoSite::kRead, messages::kCouldNotRead},
    {IoSite::kReadNumber, messages::kMalformedNumber},
    {IoSite::kCloseReading, messages::kCouldNotClose},
    {IoSite::kCloseWriting, messages::kCouldNotClose},
    {IoSite::kWrite, messages::kCouldNotWrite},
    {IoSite::kWriteOutput, messages::kCouldNotWriteOutput},
    {IoSite::kSync, messages::kCouldNotSync},
    {IoSite::kChangeOwner, messages::kCouldNotGiveOwner},
    {IoSite::kChangeMode, messages::kCouldNotGiveMode},
    {IoSite::kCopyAccessAcl, messages::kCouldNotGiveAcl},
    {IoSite::kCopyAttribute, messages::kCouldNotGiveAttributes},
    {IoSite::kCopyLabel, messages::kCouldNotGiveAttributes},
    {IoSite::kRename, messages::kCouldNotRename},
    {IoSite::kSyncDirectory, messages::kCouldNotSyncFolder},
    {IoSite::kConsoleInput, messages::kCouldNotReadAnswer},
};

std::string_view WordsFor(IoSite site) {
  for (const SiteWords& words : kSiteWords) {
    if (words.site == site) return words.pattern;
  }
  return messages::kCouldNotWriteTranscript;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// `value` in N places of base `base`, with leading zeros.
template <std::size_t N>
std::array<char, N> Places(std::uint32_t value, std::uint32_t base) {
  std::array<char, N> digits;
  for (std::size_t i = N; i-- > 0; value /= base) digits[i] = kHexDigits[value % base];
  return digits;
}

std::string_view View(const auto& digits) { return {digits.data(), digits.size()}; }

// Room for a whole report line: the longest, the out-of-memory line with the new file in
// place, is 85 characters.
using ReportLine = std::array<char, 128>;

// "Runtime error NNN at XXXX:XXXX.", made in `line`.
std::string_view RuntimeErrorLine(ReportLine& line, IoErrorCode code, IoSite site) {
  const auto location = static_cast<std::uint32_t>(site);
  const auto number = Places<3>(code % 1000, 10);
  const auto unit = Places<4>(location >> 16, 16);
  const auto operation = Places<4>(location & 0xFFFF, 16);
  return FillMessageInto(
      line, messages::kRuntimeError,
      {{"code", View(number)}, {"unit", View(unit)}, {"operation", View(operation)}});
}

// Made when the handler is installed, without allocating: the handler itself may not
// allocate, nor may the install, where allocations fail from the first.
struct OutOfMemoryReport {
  ReportLine runtime_error_line, unchanged_line, replaced_line;
  std::string_view runtime_error, unchanged, replaced;
  int status = ENOMEM;  // what the run ends with while the old file is unchanged
};
OutOfMemoryReport out_of_memory_report;

void OnOutOfMemory() {
  const bool replaced = platform::NewFileInPlace();
  const OutOfMemoryReport& report = out_of_memory_report;
  platform::WriteErrorLine(report.runtime_error);
  platform::WriteErrorLine(replaced ? report.replaced : report.unchanged);
  platform::ExitAfterCleanup(replaced ? 0 : report.status);
}

std::string Reason(IoErrorCode code) {
  return std::string(code == kDiskFull ? messages::kDiskIsFull : platform::ErrorText(code));
}

std::string NewFileInPlace(std::string_view config) {
  return FillMessage(messages::kNewFileInPlace, {{"config", Quoted(config)}});
}

std::string WhatBecameOfTheConfiguration(const IoFailure& failure) {
  if (const std::string* converted = failure.converted_directories) {
    if (converted->empty()) return std::string(messages::kNothingChanged);
    return FillMessage(messages::kNewFilesInPlaceIn, {{"directories", *converted}});
  }
  if (failure.replaced) return NewFileInPlace(failure.config);
  if (failure.config.empty()) return std::string(messages::kNothingChanged);
  return FillMessage(failure.config_exists ? messages::kIsUnchanged : messages::kWasNotCreated,
                     {{"config", Quoted(failure.config)}});
}

// A --check run's line for the failure of its file: it could not be read through, or a
// number in it is malformed. The console's own failure names no file, and has no line.
void WriteCheckLine(IoSite site, const IoFailure& failure) {
  if (failure.file.empty()) return;
  const std::string_view pattern =
      site == IoSite::kReadNumber ? messages::kCheckMalformedNumber : messages::kCheckUnreadable;
  platform::WriteLine(FillMessage(pattern, {{"path", Escaped(failure.file)},
                                            {"line", failure.line},
                                            {"token", Quoted(failure.token)}}));
}

}  // namespace

IoErrorCode CodeForErrno(int error) {
  return error == EAGAIN ? kFileChanged : static_cast<IoErrorCode>(error);
}

IoErrorCode CodeForErrno(IoSite site, int error) {
  const bool disk_full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  return site == IoSite::kWrite && disk_full ? kDiskFull : CodeForErrno(error);
}

void InstallOutOfMemoryHandler(Reporting reporting) {
  OutOfMemoryReport& report = out_of_memory_report;
  report.status = reporting == Reporting::kCheck ? kCannotConvert : ENOMEM;
  report.runtime_error = RuntimeErrorLine(report.runtime_error_line, ENOMEM, IoSite::kMemory);
  report.unchanged = DiagnosticLineInto(report.unchanged_line, messages::kOutOfMemory);
  report.replaced = DiagnosticLineInto(report.replaced_line, messages::kOutOfMemoryReplaced);
  std::set_new_handler(OnOutOfMemory);
}

void FatalIoError(IoErrorCode code, IoSite site, const IoFailure& failure) {
  ReportLine line;
  platform::WriteErrorLine(RuntimeErrorLine(line, code, site));
  WriteDiagnostic(WordsFor(site), {{"file", Quoted(failure.file)},
                                   {"config", Quoted(failure.config)},
                                   {"reason", Reason(code)},
                                   {"outcome", WhatBecameOfTheConfiguration(failure)},
                                   {"path", Escaped(failure.file)},
                                   {"line", failure.line},
                                   {"token", Quoted(failure.token)}});
  if (failure.reporting == Reporting::kCheck) {
    WriteCheckLine(site, failure);
    platform::ExitAfterCleanup(kCannotConvert);
  }
  platform::ExitAfterCleanup(code);
}

}  // namespace zarvo
