#pragma once

// The console: whole lines to standard output and standard error. Each line is written
// at once, so the transcript and the error report come out in the order they happen.

#include <string_view>

namespace zarvo::platform {

// Writes `text` and then `more` as one line, ended by LF, to standard output.
void WriteLine(std::string_view text, std::string_view more = {});

// The same for standard error.
void WriteErrorLine(std::string_view text, std::string_view more = {});

// Writes `text` as it is to standard error, with no line end: a part of a line too long
// to be made whole first.
void WriteErrorPart(std::string_view text);

// Where a run's transcript goes: standard output, standard error while standard output
// carries the new file itself, or nowhere when one line says what a run would do.
enum class Transcript { kStandardOutput, kStandardError, kNowhere };

// Writes a line of the transcript as WriteLine or WriteErrorLine does, or not at all.
void WriteTranscriptLine(Transcript to, std::string_view text, std::string_view more = {});

// The errno value of the first write to standard output that failed; 0 when none did.
// Output goes on being attempted after a failure, since the configuration comes first.
int ConsoleError();


}  // namespace zarvo::platform
