#include "driver/converter.h"

#include <cerrno>
#include <string>

#include "driver/config_file_name.h"
#include "driver/conversion_steps.h"
#include "driver/failure_report.h"
#include "driver/layouts.h"
#include "driver/own_streams.h"
#include "driver/run_record.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "textio/board_turn.h"
#include "textio/line_reader.h"
#include "textio/message_text.h"
#include "textio/notes.h"
#include "textio/replacement_check.h"

namespace zarvo {
namespace {

// What the saved file holds differently from the old one, beyond its layout.
void NoteWhatWasWritten(const RunRecord& run, const Configuration& config, bool dry_run) {
  if (run.notes == nullptr) return;
  Notes& notes = *run.notes;
  const std::string path = Escaped(ConfigPath(run));
  if (run.line_ends == LineEnds::kCrOrLf) {
    std::string_view note = dry_run ? messages::kUnixLineEndsDry : messages::kUnixLineEnds;
    if (run.WritesElsewhere()) note = messages::kUnixLineEndsElsewhere;
    notes.Add(DiagnosticLine(note, {{"path", path}}));
  }
  for (int number = 0; number < kAreaCount; ++number) {
    if (NameHoldsComma(config.Areas[static_cast<std::size_t>(number)])) {
      const std::string_view note = dry_run ? messages::kNameCommaDry : messages::kNameComma;
      notes.Add(DiagnosticLine(note, {{"path", path}, {"area", number}}));
    }
  }
}

// The directory the run works in, as the command line gave it, for a line that leads with it.
std::string DirectoryShown(const RunRecord& run) {
  return Escaped(run.asked.directory.value_or("."));
}

// --check's one line: `pattern` with the file's path, its directory and `version`, as
// the caller shows it. Gives `status`.
int Judge(const RunRecord& run, CheckStatus status, std::string_view pattern,
          std::string_view version = {}) {
  const std::string path = Escaped(ConfigPath(run));
  const std::string directory = DirectoryShown(run);
  WriteCheckLine(pattern, {.path = path, .directory = directory, .version = version});
  return status;
}

// Where a run ends with `status`, a --check run writes its line and ends as it says.
int Verdict(const RunRecord& run, int status, CheckStatus check_status, std::string_view pattern,
            std::string_view version = {}) {
  return run.asked.check ? Judge(run, check_status, pattern, version) : status;
}

// "zarvo-convert: PATH: ...", after the line that says what could not be done: `pattern`
// with {path} and {reason} filled.
void SayWhy(const RunRecord& run, std::string_view pattern, std::string_view reason = {}) {
  WriteDiagnostic(pattern, {{"path", Escaped(ConfigPath(run))}, {"reason", reason}});
}

// The same about another file beside the configuration file, such as its backup.
void SayWhyAbout(const RunRecord& run, std::string_view name, std::string_view pattern,
                 std::string_view reason = {}) {
  WriteDiagnostic(pattern, {{"path", Escaped(PathBeside(run.found, name))}, {"reason", reason}});
}

std::string OwnerText(const RunRecord& run) {
  const uid_t owner = run.found.status.owner;
  const std::string user = platform::UserName(owner);
  if (user.empty()) return FillMessage(messages::kOwnerUnnamed, {{"number", owner}});
  return FillMessage(messages::kOwnerNamed, {{"name", Quoted(user)}, {"number", owner}});
}

// True when the file that was read belongs to another user than this process: its
// owner can then be kept only by root (and not by a root whose user namespace does not
// map that owner).
bool OwnedByAnother(const RunRecord& run) {
  return run.found.file.is_open() && run.found.status.owner != run.fs.EffectiveUser();
}

// The run ends with `failure`, which RunConverter reports: nothing more is done.
int EndedBy(RunRecord& run, const Failure& failure) {
  run.ended_by = failure;
  return ExitCodeOf(failure);
}

// `version` is the file's, as --check's line shows it.
int CannotWrite(RunRecord& run, const Refusal& refusal, std::string_view version) {
  const Failure& failure = refusal.failure;
  if (failure.EndsTheRun()) return EndedBy(run, failure);
  Say(run, messages::kCantWrite);
  const int code = ExitCodeOf(failure);
  const bool changed = failure.Is(FailureKind::kChanged);
  const bool fresh = !run.found.file.is_open();
  const std::string_view check_line =
      fresh ? messages::kCheckFreshRefused : messages::kCheckSaveRefused;
  if (refusal.about == Refused::kOutput) {
    WriteDiagnostic(messages::kSystemReason,
                    {{"path", Escaped(SavedPath(run))}, {"reason", ReasonOf(failure)}});
  } else if (refusal.about == Refused::kBackup) {
    SayWhyAbout(run, BackupNameOf(run.found),
                changed ? messages::kChangedMeanwhile : messages::kSystemReason, ReasonOf(failure));
  } else if (refusal.about == Refused::kLabel) {
    SayWhy(run, messages::kLabelNotKept, platform::ErrorText(refusal.error));
  } else if (changed) {
    SayWhy(run, fresh ? messages::kAppearedMeanwhile : messages::kChangedMeanwhile);
  } else if (failure.IsErrno(EBUSY)) {
    SayWhy(run, messages::kMountPoint, ReasonOf(failure));
  } else if (failure.IsErrno(EPERM) && OwnedByAnother(run)) {
    WriteDiagnostic(messages::kOwnerNotKept,
                    {{"path", Escaped(ConfigPath(run))}, {"owner", OwnerText(run)}});
  } else {
    SayWhy(run, messages::kSystemReason, ReasonOf(failure));
  }
  return Verdict(run, code, kCannotConvert, check_line, version);
}

// `changed` says why when the failure is kChanged: the file was moved while it was
// opened, or it changed while it was read. A failure that ends the run is reported.
int CannotRead(RunRecord& run, const Failure& failure,
               std::string_view changed = messages::kMovedWhileOpened) {
  if (failure.EndsTheRun()) return EndedBy(run, failure);
  const int code = ExitCodeOf(failure);
  Say(run, messages::kCantRead);
  std::string_view check_line = messages::kCheckUnreadable;
  // The folder is open unless it was its listing that failed.
  if (!run.found.folder.is_open()) {
    const std::string folder = Quoted(run.asked.directory.value_or("."));
    WriteDiagnostic(messages::kCannotList, {{"folder", folder}, {"reason", ReasonOf(failure)}});
    check_line = messages::kCheckCannotList;
  } else if (failure.Is(FailureKind::kChanged)) {
    SayWhy(run, changed);
    check_line = messages::kCheckChanged;
  } else if (failure.Is(FailureKind::kNotRegularFile)) {
    SayWhy(run, messages::kNotARegularFile);
    check_line = messages::kCheckNotARegularFile;
  } else {
    SayWhy(run, messages::kSystemReason, ReasonOf(failure));
    if (failure.IsErrno(EISDIR)) check_line = messages::kCheckNotARegularFile;
  }
  return Verdict(run, code, kCannotConvert, check_line);
}

// Saves `config`, read from a file of `version`, or in a dry run or a check makes the
// checks a save makes before it writes.
int Save(RunRecord& run, const Configuration& config, const VersionText& version) {
  const bool writes = !run.asked.dry_run && !run.asked.check;
  const std::string shown = Escaped(version.view());
  if (!writes) {
    if (const Refusal refusal = CheckReplacement(run.fs, run.found, run.BackupAsked())) {
      return CannotWrite(run, refusal, shown);
    }
    Say(run, messages::kNothingWritten);
  } else if (const Refusal refusal = SaveConfigFile(run, config)) {
    return CannotWrite(run, refusal, shown);
  } else {
    run.replaced = true;
  }
  NoteWhatWasWritten(run, config, !writes);
  // Only a 2.00 file with Unix line ends comes this far as 2.00.
  const std::string_view check_line =
      version.view() == "2.00" ? messages::kCheckUnixLineEnds : messages::kCheckWouldConvert;
  return Verdict(run, 0, kWouldWrite, check_line, shown);
}

// Reads the file in the layout its version names and saves what was read. A reader that
// could not open the file, or found it changed while it read it, saves nothing.
int Dispatch(RunRecord& run, Configuration& config, const VersionText& version) {
  const std::string_view text = version.view();
  // A 2.00 file with Unix line ends is not one the board program reads.
  if (text == "2.00" && run.line_ends == LineEnds::kCr) {
    Say(run, messages::kAlreadyCurrent);
    return Verdict(run, 0, kNothingToDo, messages::kCheckCurrent);
  }
  const Layout* const layout = LayoutOf(text);
  if (layout == nullptr) {
    Say(run, messages::kUnknownVersion);
    return Verdict(run, 0, kCannotConvert, messages::kCheckUnknownVersion, Quoted(text));
  }
  const Failure read_error = ReadConfigFile(run, *layout, version, config);
  if (read_error) return CannotRead(run, read_error, messages::kChangedWhileRead);
  return Save(run, config, version);
}

bool IsYes(int key) { return key == 'Y' || key == 'y'; }

int OfferFreshFile(RunRecord& run, Configuration& config) {
  Say(run, messages::kCantFind);
  // Before the question: a save the folder would refuse is not offered.
  if (const Refusal refusal = CheckReplacement(run.fs, run.found)) {
    return CannotWrite(run, refusal, {});
  }
  if (run.asked.check) return Judge(run, kWouldWrite, messages::kCheckNoFile);
  if (run.asked.dry_run) {
    Say(run, messages::kWouldOfferFreshFile);
    return 0;
  }
  Say(run, messages::kCreateQuestion);
  int error = 0;
  const int key = platform::ReadKeyPress(&error);
  // An answer that cannot be read is no "no": the run fails, and says so.
  if (error != 0) return EndedBy(run, SystemFailure(error, IoSite::kConsoleInput));
  if (!IsYes(key)) return 0;
  SeedFreshFile(config);
  return Save(run, config, VersionText());
}

// A run that may write to the board takes its turn on the board's folder before it reads
// the file or asks its question; none does with -o, which writes no file of the board's.
// Gives the status of a run that cannot, which made nothing, or 0.
int TakeTheBoard(RunRecord& run) {
  if (run.asked.check || run.asked.dry_run || run.WritesElsewhere()) return 0;
  const Failure failure = TakeTurn(run.fs, run.found.folder.get(), &run.turn);
  if (failure.Is(FailureKind::kBoardTaken)) {
    SayWhy(run, messages::kBoardTaken);
    return ExitCodeOf(failure);
  }
  return failure ? CannotRead(run, failure) : 0;
}

// Finds and opens the file, reads its first line and goes on as it says. Only a name with
// no entry at all is a missing file: anything else there (a dangling link, say) is the
// operator's file, which a fresh one must not replace.
int CheckVersionAndConvert(RunRecord& run, Configuration& config) {
  if (const Failure failure = FindConfigFile(run)) {
    if (!failure.IsErrno(ENOENT) || run.found.status.exists) return CannotRead(run, failure);
    if (const int status = TakeTheBoard(run)) return status;
    return OfferFreshFile(run, config);
  }
  if (const int status = TakeTheBoard(run)) return status;
  // The name may have come to hold a standard stream's file since the first look.
  if (const OwnStream stream = StreamThatIs(run.fs, run.found.status); stream != OwnStream::kNone) {
    return RefuseOwnStream(run, stream);
  }
  // Read with either line end, the first line shows which one the file uses.
  LineReader reader(run.fs, run.asked.read_buffer_size, LineEnds::kCrOrLf);
  if (const Failure failure = reader.OpenForReading(run.found)) return CannotRead(run, failure);
  Say(run, messages::kChecking);
  const VersionText version = reader.ReadLine<VersionText::kCapacity>();
  if (reader.LastLineEnd() == kLf) run.line_ends = LineEnds::kCrOrLf;
  // An empty file read while it was rewritten would pass for one of unknown version.
  if (const Failure failure = reader.CloseFile(ChangeTime::kCompare)) {
    return CannotRead(run, failure, messages::kChangedWhileRead);
  }
  return Dispatch(run, config, version);
}

}  // namespace

void ShowBanner(const RunRecord& run) {
  Say(run, "");
  Say(run, messages::kTitle);
  Say(run, messages::kNotice);
  Say(run, "");
}

int JudgeUnenteredDirectory(const RunRecord& run) {
  return Judge(run, kCannotConvert, messages::kCheckCannotEnter);
}

int CheckAndConvert(RunRecord& run, Configuration& config) {
  // One for the whole run, so that all its notes together stop after the same count.
  // A check keeps standard error for its reasons, unless -v asks for the notes.
  Notes notes;
  run.notes = run.asked.check && !run.asked.verbose ? nullptr : &notes;
  const int status = CheckVersionAndConvert(run, config);
  if (!run.ended_by) notes.Finish();
  run.notes = nullptr;
  return status;
}

int RunConverter(RunRecord& run, Frame frame) {
  if (frame == Frame::kBannerAndEnd) ShowBanner(run);
  Configuration config;
  LoadDefaults(config);
  const int status = CheckAndConvert(run, config);
  if (run.ended_by) return EndRunWithFailure(run, run.ended_by);
  if (frame == Frame::kBannerAndEnd && !run.writes_into_itself) Say(run, "");
  return status;
}

}  // namespace zarvo
