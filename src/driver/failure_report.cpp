#include "driver/failure_report.h"

#include <cerrno>
#include <csignal>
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
    {IoSite::kCloseWriting, messages::kCouldNotClose},
    {IoSite::kWrite, messages::kCouldNotWrite},
    {IoSite::kWriteOutput, messages::kCouldNotWriteOutput},
    {IoSite::kSync, messages::kCouldNotSync},
    {IoSite::kChangeOwner, messages::kCouldNotGiveOwner},
    {IoSite::kChangeMode, messages::kCouldNotGiveMode},
    {IoSite::kCopyAccessAcl, messages::kCouldNotGiveAcl},
    {IoSite::kCopyAttribute, messages::kCouldNotGiveAttributes},
    {IoSite::kRename, messages::kCouldNotRename},
    {IoSite::kSyncDirectory, messages::kCouldNotSyncFolder},
    {IoSite::kConsoleInput, messages::kCouldNotReadAnswer},
};

// What the line after "Can't read" or "Can't write" says, for each reason that leaves
// the file as it was: its words, with {path} the path of what it is about, and --check's
// line for a file that could not be read for that reason (empty: the caller's own). A
// reason with no row of its own says the system's reason, "{path}: {reason}".
struct ReasonWords {
  FailureKind kind;
  About about;
  std::string_view pattern;
  std::string_view check_line{};
};
constexpr ReasonWords kReasonWords[] = {
    {FailureKind::kSystem, About::kFolder, messages::kCannotList, messages::kCheckCannotList},
    {FailureKind::kMovedWhileOpened, About::kConfig, messages::kMovedWhileOpened,
     messages::kCheckChanged},
    {FailureKind::kChangedWhileRead, About::kConfig, messages::kChangedWhileRead,
     messages::kCheckChanged},
    {FailureKind::kChangedMeanwhile, About::kConfig, messages::kChangedMeanwhile},
    {FailureKind::kChangedMeanwhile, About::kBackup, messages::kChangedMeanwhile},
    {FailureKind::kAppeared, About::kConfig, messages::kAppearedMeanwhile},
    {FailureKind::kNotRegularFile, About::kConfig, messages::kNotARegularFile,
     messages::kCheckNotARegularFile},
    {FailureKind::kIsADirectory, About::kConfig, messages::kSystemReason,
     messages::kCheckNotARegularFile},
    {FailureKind::kMountPoint, About::kConfig, messages::kMountPoint},
    {FailureKind::kOwnerNotKept, About::kConfig, messages::kOwnerNotKept},
    {FailureKind::kLabelNotKept, About::kConfig, messages::kLabelNotKept},
    {FailureKind::kLabelNotKept, About::kBackup, messages::kLabelNotKept},
    {FailureKind::kBoardTaken, About::kConfig, messages::kBoardTaken},
};

const ReasonWords& ReasonWordsFor(const Failure& failure) {
  static constexpr ReasonWords kSystemReason{FailureKind::kSystem, About::kConfig,
                                             messages::kSystemReason};
  for (const ReasonWords& words : kReasonWords) {
    if (words.kind == failure.kind && words.about == failure.about) return words;
  }
  return kSystemReason;
}

// The path of what `failure` is about, as a line leads with it.
std::string PathAbout(const RunRecord& run, const Failure& failure) {
  switch (failure.about) {
    case About::kConfig:
    case About::kFolder:
      return Escaped(ConfigPath(run));
    case About::kBackup:
      return Escaped(PathBeside(run.found, BackupNameOf(run.found)));
    case About::kOutput:
      return Escaped(SavedPath(run));
  }
  return {};
}

std::string OwnerText(const RunRecord& run) {
  const uid_t owner = run.found.status.owner;
  const std::string user = platform::UserName(owner);
  if (user.empty()) return FillMessage(messages::kOwnerUnnamed, {{"number", owner}});
  return FillMessage(messages::kOwnerNamed, {{"name", Quoted(user)}, {"number", owner}});
}

std::string_view WordsFor(IoSite site) {
  for (const SiteWords& words : kSiteWords) {
    if (words.site == site) return words.pattern;
  }
  return messages::kCouldNotWriteTranscript;
}

std::string WhatBecameOfTheConfiguration(const Outcome& outcome) {
  if (const Progress* progress = outcome.progress) {
    std::string words;
    StringText text(words);
    AppendWhatBecameOfThem(text, *progress, false);
    return words;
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

}  // namespace

void WriteCheckLine(std::string_view pattern, const CheckLineFields& fields) {
  platform::WriteLine(FillMessage(pattern, {{"path", fields.path},
                                            {"directory", fields.directory},
                                            {"version", fields.version},
                                            {"line", fields.line},
                                            {"token", fields.token}}));
}

void AppendWhatBecameOfThem(TextSink& out, const Progress& progress, bool in_hand_in_place) {
  const auto converted = [&](std::size_t n) {
    return progress.converted[n] || (n == progress.in_hand && in_hand_in_place);
  };
  std::size_t count = 0;
  for (std::size_t n = 0; n < progress.directories.size(); ++n) count += converted(n) ? 1 : 0;
  if (count == 0) {
    out.append(messages::kNothingChanged);
    return;
  }
  AppendFilledBy(out, count == 1 ? messages::kNewFileInPlaceIn : messages::kNewFilesInPlaceIn,
                 [&](TextSink& text, std::string_view) {
                   AppendDirectories(text, progress, converted);
                 });
}

int EndRunWithFailure(const Failure& failure, const Outcome& outcome) {
  // A check's reader that has gone (grep -q, head) has what it wanted, and a check
  // changes nothing: the program ends as a pipeline's writer does, quietly.
  if (outcome.reporting == Reporting::kCheck && failure.site == IoSite::kConsole &&
      failure.Is(FailureKind::kSystem) && failure.error == EPIPE) {
    platform::EndBySignal(SIGPIPE);
  }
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
                  .reporting = ReportingOf(run.asked)};
  // -o FILE makes a file of its own, and the configuration file is only read.
  if (failure.about == About::kOutput) {
    outcome.config = SavedPath(run);
    outcome.config_exists = false;
  }
  // A reader's failure names no file: it is the configuration file's.
  if (failure.file.empty()) {
    Failure about_config = failure;
    about_config.file = ConfigPath(run);
    return EndRunWithFailure(about_config, outcome);
  }
  return EndRunWithFailure(failure, outcome);
}

std::string_view WriteReason(const RunRecord& run, const Failure& failure) {
  const ReasonWords& words = ReasonWordsFor(failure);
  const std::string path = PathAbout(run, failure);
  const std::string owner = failure.Is(FailureKind::kOwnerNotKept) ? OwnerText(run) : "";
  WriteDiagnostic(words.pattern, {{"path", path},
                                  {"folder", Quoted(run.asked.directory.value_or("."))},
                                  {"reason", ReasonOf(failure)},
                                  {"owner", owner}});
  return words.check_line;
}

}  // namespace zarvo
