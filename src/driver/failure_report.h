#pragma once

// The one place where a failure is reported. A failure that leaves the file as it was
// gets one line that says why, its words from one table of reasons (WriteReason). One
// that ends the run gets the run-time error report, "Runtime error
// NNN at XXXX:XXXX.", then one line in plain words (what failed, on which file, the
// system's reason, and what became of the configuration file), --check's line, and the
// failure's code as the run's status (see ExitCodeOf). What the run left to undo (a
// fresh file not yet in place, an older backup to swap back) is undone after the report,
// by the caller (see platform::UndoWhatTheRunLeft).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_record.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"
#include "textio/io_error.h"

namespace zarvo {

// How a failure that ends the run ends it: as a run's, or as a --check run's, which also
// says in its one line on standard output that the file could not be converted, and ends
// with status 2, the status of a directory that could not be looked at.
enum class Reporting : bool { kRun, kCheck };

// The status of a --check run's directory, as diff and cmp give theirs.
enum CheckStatus : int { kNothingToDo = 0, kWouldWrite = 1, kCannotConvert = 2 };

// How far a run of several directories has come: the directories as the command line
// gave them, whether each one's new file is in place, and the one in hand. The reports
// that end the whole run name the directories from here.
struct Progress {
  explicit Progress(const std::vector<std::string>& all)
      : directories(all), converted(all.size(), false) {}
  const std::vector<std::string>& directories;
  std::vector<bool> converted;  // sized once, so that nothing is allocated later
  std::size_t in_hand = 0;
};

// Appends to `out` the directories of `progress` whose index `picked` picks, each
// quoted, joined by ", ", without allocating.
template <typename Pick>
void AppendDirectories(TextSink& out, const Progress& progress, Pick picked) {
  bool first = true;
  for (std::size_t n = 0; n < progress.directories.size(); ++n) {
    if (!picked(n)) continue;
    if (!first) out.append(", ");
    first = false;
    AppendQuoted(out, progress.directories[n]);
  }
}

// Appends to `out` what became of the configuration files of `progress`'s directories,
// as a report that ends the whole run says it: those whose new file is in place (the one
// in hand among them when `in_hand_in_place`), or that none was changed. Allocates
// nothing.
void AppendWhatBecameOfThem(TextSink& out, const Progress& progress, bool in_hand_in_place);

inline Reporting ReportingOf(const Request& request) {
  return request.check ? Reporting::kCheck : Reporting::kRun;
}

// What the plain-words line says of the configuration file, beyond the failure itself.
struct Outcome {
  // The configuration file, by the path of the name the run uses; empty where nothing
  // names it (the console's failure before a save).
  std::string config{};
  // False for a file that the creation dialogue or -o FILE would make: there is no old one.
  bool config_exists = true;
  // True once the new configuration file has replaced the old one.
  bool replaced = false;
  Reporting reporting = Reporting::kRun;
  // For a failure that ends a run of several directories: the directories whose new
  // file is in place are named instead of one configuration file.
  const Progress* progress = nullptr;
};

// What --check's one line for a directory is filled with, each as the line shows it
// (escaped where it leads the line, quoted inside it).
struct CheckLineFields {
  std::string_view path{};       // the configuration file's
  std::string_view directory{};  // the directory the run works in
  std::string_view version{};    // the file's first line
  long line = 0;                 // a malformed number's line
  std::string_view token{};      // and its token
};

// Writes --check's one line, `pattern` filled with `fields`: every --check line of the
// run, a verdict or a failure's, is written here.
void WriteCheckLine(std::string_view pattern, const CheckLineFields& fields);

// Writes the report of `failure` (one with a site) and gives the run's status, its code;
// a --check run writes its line and gives kCannotConvert, but ends the process by
// SIGPIPE, writing nothing, when the failure is its standard output's EPIPE.
[[nodiscard]] int EndRunWithFailure(const Failure& failure, const Outcome& outcome);

// The same for a failure of `run`'s own: while the file is read it is about the
// configuration file, while the new file is written about the file the save makes.
[[nodiscard]] int EndRunWithFailure(const RunRecord& run, const Failure& failure);

// For a failure of `run`'s that leaves every file as it was and lets the run end as usual
// (one that does not end the run): writes on standard error the line that says why, after
// the transcript's line that says what could not be done. Gives --check's line for a file
// that could not be read for that reason; empty where the caller's own line says it.
std::string_view WriteReason(const RunRecord& run, const Failure& failure);

}  // namespace zarvo
