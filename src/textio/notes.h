#pragma once

// The notes a run adds to standard error about what it wrote and what the old file's
// layout loses: one diagnostic line each (see message_text.h). A file can call for a
// great many, so after kShownNotes lines the rest are only counted, and Finish says how
// many were left out.

#include <string_view>

namespace zarvo {

inline constexpr long kShownNotes = 20;

class Notes {
 public:
  // Writes `line`, a whole DiagnosticLine, or counts it once kShownNotes are out.
  void Add(std::string_view line);
  // Writes the line that counts the notes left out, if any were.
  void Finish();

 private:
  long count_ = 0;
};

}  // namespace zarvo
