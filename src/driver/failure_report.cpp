#include "driver/failure_report.h"

#include "messages.h"
#include "platform/console.h"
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

std::string WhatBecameOfTheConfiguration(const Outcome& outcome) {
  if (const Progress* progress = outcome.progress) {
    std::string directories;
    std::size_t count = 0;
    for (std::size_t n = 0; n < progress->directories.size(); ++n) {
      if (!progress->converted[n]) continue;
      if (count++ > 0) directories += ", ";
      directories += Quoted(progress->directories[n]);
    }
    if (count == 0) return std::string(messages::kNothingChanged);
    return FillMessage(count == 1 ? messages::kNewFileInPlaceIn : messages::kNewFilesInPlaceIn,
                       {{"directories", directories}});
  }
  if (outcome.replaced) {
    return FillMessage(messages::kNewFileInPlace, {{"config", Quoted(outcome.config)}});
  }
  if (outcome.config.empty()) return std::string(messages::kNothingChanged);
  return FillMessage(outcome.config_exists ? messages::kIsUnchanged : messages::kWasNotCreated,
                     {{"config", Quoted(outcome.config)}});
}

// A --check run's line for the failure of its file: it could not be read through, or a
// number in it is malformed. The console's own failure names no file, and has no line.
void WriteFailureCheckLine(const Failure& failure) {
  if (failure.file.empty()) return;
  const std::string_view pattern = failure.Is(FailureKind::kMalformedNumber)
                                       ? messages::kCheckMalformedNumber
                                       : messages::kCheckUnreadable;
  const std::string path = Escaped(failure.file);
  const std::string token = Quoted(failure.token);
  WriteCheckLine(pattern, {.path = path, .line = failure.line, .token = token});
}

// True for the sites of the new file's writing, from its first byte to the folder's sync.
bool WhileWriting(IoSite site) { return static_cast<std::uint32_t>(site) >> 16 == 2; }

}  // namespace

void WriteCheckLine(std::string_view pattern, const CheckLineFields& fields) {
  platform::WriteLine(FillMessage(pattern, {{"path", fields.path},
                                            {"directory", fields.directory},
                                            {"version", fields.version},
                                            {"line", fields.line},
                                            {"token", fields.token}}));
}

int EndRunWithFailure(const Failure& failure, const Outcome& outcome) {
  const int code = ExitCodeOf(failure);
  ReportLine line;
  platform::WriteErrorLine(RuntimeErrorLine(line, code, failure.site));
  WriteDiagnostic(WordsFor(failure.site), {{"file", Quoted(failure.file)},
                                           {"config", Quoted(outcome.config)},
                                           {"reason", ReasonOf(failure)},
                                           {"outcome", WhatBecameOfTheConfiguration(outcome)},
                                           {"path", Escaped(failure.file)},
                                           {"line", failure.line},
                                           {"token", Quoted(failure.token)}});
  if (outcome.reporting == Reporting::kCheck) {
    WriteFailureCheckLine(failure);
    return kCannotConvert;
  }
  return code;
}

int EndRunWithFailure(const RunRecord& run, const Failure& failure) {
  Outcome outcome{.config = ConfigPath(run),
                  .config_exists = run.found.file.is_open(),
                  // The folder's sync comes after the rename.
                  .replaced = run.replaced || failure.site == IoSite::kSyncDirectory,
                  .reporting = run.ReportingAsked()};
  if (!WhileWriting(failure.site)) {
    if (failure.file.empty() && failure.site != IoSite::kConsoleInput) {
      Failure about_config = failure;
      about_config.file = ConfigPath(run);
      return EndRunWithFailure(about_config, outcome);
    }
    return EndRunWithFailure(failure, outcome);
  }
  // -o FILE makes a file of its own, and the configuration file is only read.
  if (run.WritesElsewhere() && !run.WritesToStandardOutput()) {
    outcome.config = SavedPath(run);
    outcome.config_exists = false;
  }
  return EndRunWithFailure(failure, outcome);
}

}  // namespace zarvo
