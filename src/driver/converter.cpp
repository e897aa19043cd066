#include "driver/converter.h"

#include <optional>
#include <string>

#include "driver/conversion_steps.h"
#include "driver/failure_report.h"
#include "driver/layouts.h"
#include "driver/out_of_memory.h"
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

// The run ends with `failure`, which RunConverter reports: nothing more is done.
int EndedBy(RunRecord& run, const Failure& failure) {
  run.ended_by = failure;
  return ExitCodeOf(failure);
}

// `version` is the file's, as --check's line shows it.
int CannotWrite(RunRecord& run, const Failure& failure, std::string_view version) {
  if (failure.ends_the_run) return EndedBy(run, failure);
  Say(run, messages::kCantWrite);
  WriteReason(run, failure);
  // With no file, the save refused is the fresh file's.
  const std::string_view check_line =
      run.found.file.is_open() ? messages::kCheckSaveRefused : messages::kCheckFreshRefused;
  return Verdict(run, ExitCodeOf(failure), kCannotConvert, check_line, version);
}

// A failure that ends the run is reported.
int CannotRead(RunRecord& run, const Failure& failure) {
  if (failure.ends_the_run) return EndedBy(run, failure);
  Say(run, messages::kCantRead);
  const std::string_view check_line = WriteReason(run, failure);
  return Verdict(run, ExitCodeOf(failure), kCannotConvert,
                 check_line.empty() ? messages::kCheckUnreadable : check_line);
}

// Saves `config`, read from a file of `version` in `layout` (none for a fresh file), or in
// a dry run or a check makes the checks a save makes before it writes.
int Save(RunRecord& run, const Configuration& config, const VersionText& version,
         const Layout* layout = nullptr) {
  const bool writes = !run.asked.dry_run && !run.asked.check;
  const std::string shown = Escaped(version.view());
  if (!writes) {
    if (const Failure failure = CheckReplacement(run.fs, run.found, run.BackupAsked())) {
      return CannotWrite(run, failure, shown);
    }
    Say(run, messages::kNothingWritten);
  } else if (const Failure failure = SaveConfigFile(run, config)) {
    return CannotWrite(run, failure, shown);
  } else {
    run.replaced = true;
  }
  run.ending = run.found.file.is_open() ? RunEnding::kConverted : RunEnding::kCreated;
  NoteWhatWasWritten(run, config, !writes);
  // A file of the layout written comes this far only for its Unix line ends.
  const std::string_view check_line = layout != nullptr && IsTheLayoutWritten(*layout)
                                          ? messages::kCheckUnixLineEnds
                                          : messages::kCheckWouldConvert;
  return Verdict(run, 0, kWouldWrite, check_line, shown);
}

// Reads the file in the layout its version names and saves what was read. A reader that
// could not open the file, or found it changed while it read it, saves nothing.
int Dispatch(RunRecord& run, Configuration& config, const VersionText& version) {
  const std::string_view text = version.view();
  const Layout* const layout = LayoutOf(text);
  if (layout == nullptr) {
    run.ending = RunEnding::kLeftAsItIs;
    Say(run, messages::kUnknownVersion);
    if (!run.asked.check) {
      WriteDiagnostic(messages::kLeftAsItIs,
                      {{"path", Escaped(ConfigPath(run))}, {"version", Quoted(text)}});
    }
    return Verdict(run, 0, kCannotConvert, messages::kCheckUnknownVersion, Quoted(text));
  }
  // A 2.00 file with Unix line ends is not one the board program reads.
  if (IsTheLayoutWritten(*layout) && run.line_ends == LineEnds::kCr) {
    run.ending = RunEnding::kCurrent;
    Say(run, messages::kAlreadyCurrent);
    return Verdict(run, 0, kNothingToDo, messages::kCheckCurrent);
  }
  const Failure read_error = ReadConfigFile(run, *layout, version, config);
  if (read_error) return CannotRead(run, read_error);
  return Save(run, config, version, layout);
}

bool IsYes(int key) { return key == 'Y' || key == 'y'; }

int OfferFreshFile(RunRecord& run, Configuration& config) {
  Say(run, messages::kCantFind);
  // Before the question: a save the folder would refuse is not offered.
  if (const Failure failure = CheckReplacement(run.fs, run.found)) {
    return CannotWrite(run, failure, {});
  }
  if (run.asked.check) return Judge(run, kWouldWrite, messages::kCheckNoFile);
  if (run.asked.dry_run) {
    run.ending = RunEnding::kCreated;  // "to create": the question would offer it
    Say(run, messages::kWouldOfferFreshFile);
    return 0;
  }
  Say(run, messages::kCreateQuestion);
  int error = 0;
  const int key = platform::ReadKeyPress(run.answer_left, &error);
  // An answer that cannot be read is no "no": the run fails, and says so.
  if (error != 0) return EndedBy(run, FatalFailure(error, IoSite::kConsoleInput));
  if (!IsYes(key)) {
    run.ending = RunEnding::kNotCreated;
    return 0;
  }
  SeedFreshFile(config);
  return Save(run, config, VersionText());
}

// A run that may write to the board takes its turn on the board's folder before it reads
// the file or asks its question; none does with -o, which writes no file of the board's.
// Gives the status of a run that cannot, which made nothing, or 0.
int TakeTheBoard(RunRecord& run) {
  if (run.asked.check || run.asked.dry_run || run.WritesElsewhere()) return 0;
  const Failure failure = TakeTurn(run.fs, run.found.folder.get(), &run.turn);
  if (!failure.Is(FailureKind::kBoardTaken)) return failure ? CannotRead(run, failure) : 0;
  // The transcript says no more than the banner: nothing was looked at.
  WriteReason(run, failure);
  return ExitCodeOf(failure);
}

// Reads the file's first line into `*version`, with either line end: the first line's
// shows which one the file uses. The reader goes before the next one comes, which then
// has its buffer back.
Failure ReadVersionLine(RunRecord& run, VersionText* version) {
  LineReader reader(run.fs, run.asked.read_buffer_size, LineEnds::kCrOrLf);
  if (Failure failure = reader.OpenForReading(run.found)) return failure;
  Say(run, messages::kChecking);
  *version = reader.ReadLine<VersionText::kCapacity>();
  if (reader.LastLineEnd() == kLf) run.line_ends = LineEnds::kCrOrLf;
  // An empty file read while it was rewritten would pass for one of unknown version.
  return reader.EndReading(ChangeTime::kCompare);
}

// Finds and opens the file, reads its first line and goes on as it says. Only a name with
// no entry at all is a missing file: anything else there (a dangling link, say) is the
// operator's file, which a fresh one must not replace.
int CheckVersionAndConvert(RunRecord& run, Configuration& config) {
  if (const Failure failure = FindFileOfRun(run)) {
    if (!failure.Is(FailureKind::kNoFile)) return CannotRead(run, failure);
    if (const int status = TakeTheBoard(run)) return status;
    return OfferFreshFile(run, config);
  }
  if (const int status = TakeTheBoard(run)) return status;
  // The name may have come to hold a standard stream's file since the first look.
  if (const OwnStream stream = StreamThatIs(run.streams, run.found.status);
      stream != OwnStream::kNone) {
    return RefuseOwnStream(run, stream);
  }
  // From here on, a check that runs out of memory says which file it could not read.
  std::optional<CheckLineOnOutOfMemory> check_line;
  if (run.asked.check) check_line.emplace(Escaped(ConfigPath(run)));
  VersionText version;
  if (const Failure failure = ReadVersionLine(run, &version)) return CannotRead(run, failure);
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
