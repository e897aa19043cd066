#pragma once

// The one place where a failure ends the run: the run-time error report, "Runtime error
// NNN at XXXX:XXXX.", then one line in plain words (what failed, on which file, the
// system's reason, and what became of the configuration file), --check's line, and the
// failure's code as exit status (see ExitCodeOf), after the clean-up: the terminal
// restored, a fresh file not yet in place removed, an older backup swapped back.

#include <string>
#include <vector>
#include <string_view>

#include "driver/run_record.h"
#include "textio/io_error.h"

namespace zarvo {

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
  // For the process that runs several directories' runs: the directories whose runs put
  // a new file in place, as given.
  const std::vector<std::string>* converted_directories = nullptr;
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

// Writes the report of `failure` (one with a site) and ends the process with its code;
// a --check run writes its line and ends with kCannotConvert.
[[noreturn]] void EndRunWithFailure(const Failure& failure, const Outcome& outcome);

// The same for a failure of `run`'s own: about the configuration file, or, for one about
// the output, about the file of -o.
[[noreturn]] void EndRunWithFailure(const RunRecord& run, const Failure& failure);

// For a failure of `run`'s that leaves every file as it was and lets the run end as usual
// (one that does not end the run): writes on standard error the line that says why, after
// the transcript's line that says what could not be done. Gives --check's line for a file
// that could not be read for that reason; empty where the caller's own line says it.
std::string_view WriteReason(const RunRecord& run, const Failure& failure);

}  // namespace zarvo
