#pragma once

// The run's record: what the command line asked, the file system that every step goes
// through, the configuration file being worked on, where the new file goes and the run's
// notes. Only the driver holds it; what the layouts' readers and saver need of it crosses
// to them on its own (see conversions.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "driver/closing_line.h"
#include "driver/conversions.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "textio/config_file.h"
#include "textio/diagnostic_text.h"
#include "textio/io_error.h"
#include "textio/line_reader.h"
#include "textio/replacement_check.h"

namespace zarvo {

class Notes;

// What the command line asked of the run.
struct Request {
  bool dry_run = false;  // go as a real run up to the save, then write nothing
  bool backup = false;   // keep the old file as the replaced file's name plus ".bak"
  bool verbose = false;  // list what the 2.00 layout will not keep as it stands
  bool check = false;    // go as a dry run up to the decision, and say it in one line
  // Where the 2.00 file goes instead of over the configuration file, which is then only
  // read: a path from the directory the program was started in, or "-" for standard
  // output. None: the configuration file is replaced.
  std::optional<std::string> output{};
  // The board's directory as the command line gave it; none: the current one. The run
  // works inside it, but its diagnostics name files from where the program was started.
  // An empty name is kept, so that it fails to be entered instead of meaning "right here".
  std::optional<std::string> directory{};
  // The readers' buffer; tests and the fuzz targets read with tiny ones, so that every
  // line end and token falls across a buffer edge somewhere.
  std::size_t read_buffer_size = kDefaultReadBufferSize;
};

// Where the 2.00 file goes with -o FILE: FILE's folder, opened once from the directory
// the program was started in (before the run enters the board's), and FILE's name in it,
// with no file open; or, for "-", standard output. Nothing is made there before the save.
struct OutputTarget {
  platform::FoundFile place;
  // Why FILE's folder could not be opened (ENOENT for an empty FILE): the save is then
  // refused with it. The run goes on until then, as it would without -o.
  int error = 0;
  // For "-": the descriptor of standard output, or -1 when the program started without
  // one, so that writing the new file fails as it does on a closed descriptor instead of
  // going into /dev/null unseen.
  int stream = -1;
};

// Standard output and error as far as they are regular files, which a configuration file
// can be: `exists` false for one that is not, or cannot be looked at. Looked at once, as
// the program starts: what a descriptor leads to stays what it is.
struct StandardStreamFiles {
  platform::FileStatus output;
  platform::FileStatus error;
};

// The run's record, made once from the command line: what was asked, the file system
// that every step goes through, the configuration file being worked on, and the notes.
// `main` hands in the real file system, tests one that makes a chosen call fail.
struct RunRecord {
  RunRecord(platform::FileSystem& file_system, Request request)
      : fs(file_system), asked(std::move(request)) {}

  platform::FileSystem& fs;
  const Request asked;
  // kConfigFileName, or the name under another case of it that the folder holds (see
  // FindFileOfRun): the name the operator knows the file by.
  std::string name{kConfigFileName};
  // The run's turn on the board (see textio/board_turn.h), held from before the file is
  // read until the record goes, after everything the run made is undone: by the folder's
  // descriptor in `found`, or where that was opened as a path only, by this one.
  platform::Descriptor turn;
  // The file itself, open, and the folder it is in; every read and the save go through
  // these, never through the name again.
  platform::FoundFile found;
  // How the file's lines end, told from its first line end.
  LineEnds line_ends = LineEnds::kCr;
  // The run's notes on standard error, shared by every step so that all of them together
  // stop after the same number of lines. None in unit tests and fuzz targets: nothing is
  // printed then.
  Notes* notes = nullptr;
  // Where -o puts the new file; unused without -o.
  OutputTarget output;
  // Which files the standard streams write into, so that the run writes into none of
  // them (see own_streams.h); none in unit tests.
  StandardStreamFiles streams;
  // Set once the new file has replaced the old one (or a fresh one is in place), so
  // that a failure after that, such as the console's, says so.
  bool replaced = false;
  // Set when standard output or error turned out to be the file itself (see
  // own_streams.h): nothing more is written, the frame's last line included.
  bool writes_into_itself = false;
  // The failure that ended the run, with a site: nothing is done after it, and
  // RunConverter reports it (see failure_report.h).
  Failure ended_by;
  // What the question of an earlier directory's run in this call left of its answer's
  // line (see platform/terminal.h), and after the run what its own question left: the
  // frame that runs several directories hands it from each run to the next.
  platform::LineEndLeft answer_left = platform::LineEndLeft::kNone;
  // How the run ended, for the closing line after several directories, as it ends with
  // status 0; a run whose status is not 0 failed, whatever this says.
  RunEnding ending = RunEnding::kFailed;

  // Whether the readers list what the 2.00 layout will not keep as it stands: asked for
  // with -v, and in every dry run (a check has no notes without -v).
  bool ListsLosses() const { return asked.verbose || asked.dry_run; }
  Backup BackupAsked() const { return asked.backup ? Backup::kYes : Backup::kNo; }
  // With -o the configuration file is only read, and the new file goes elsewhere.
  bool WritesElsewhere() const { return asked.output.has_value(); }
  bool WritesToStandardOutput() const { return asked.output == "-"; }
  // --check says what a run would do in one line of its own; with -o -, standard output
  // carries the new file.
  platform::Transcript TranscriptTo() const {
    if (asked.check) return platform::Transcript::kNowhere;
    if (WritesToStandardOutput()) return platform::Transcript::kStandardError;
    return platform::Transcript::kStandardOutput;
  }
};

// Writes a line of the run's transcript: the lines the run writes as it goes.
inline void Say(const RunRecord& run, std::string_view line) {
  platform::WriteTranscriptLine(run.TranscriptTo(), line);
}

// An empty line of the transcript and then `line`, in one write.
inline void SayAfterAnEmptyLine(const RunRecord& run, std::string_view line) {
  platform::WriteTranscriptLine(run.TranscriptTo(), "\n", line);
}

// The path of the configuration file, by the name the operator knows it by, as a user
// could type it in the directory the program was started in: what every diagnostic
// about the file names (escaped where it leads a line, quoted inside a sentence).
inline std::string ConfigPath(const RunRecord& run) {
  return PathIn(run.asked.directory.value_or(""), run.name);
}

// The path of the file a save writes, for diagnostics: FILE as given with -o ("-" for
// standard output), else the configuration file's.
inline std::string SavedPath(const RunRecord& run) {
  return run.asked.output.value_or(ConfigPath(run));
}

// Finds and opens the run's configuration file in the current folder, into `run.name` and
// `run.found` (see FindConfigFile), its folder_path the directory asked for unless a link
// led to another folder. Gives FindConfigFile's failure.
inline Failure FindFileOfRun(RunRecord& run) {
  Failure failure = FindConfigFile(run.fs, "", &run.name, &run.found);
  if (run.found.folder_path.empty()) run.found.folder_path = run.asked.directory.value_or("");
  return failure;
}

}  // namespace zarvo
