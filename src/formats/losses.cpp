/*
 * Builds the notes about values that the new layout does not keep as they stand and hands them to
 * the run's notes. Each List function words one kind of loss and passes it to Add, which puts the
 * file's path and the line in front. A null notes_ marks a list that records nothing.
 */
#include "formats/losses.h"

#include "driver/notes.h"

namespace zarvo {
namespace {

std::string Text(std::string_view text) { return std::string(text); }
std::string Text(std::int64_t number) { return std::to_string(number); }

}  // namespace

LossList::LossList(const RunRecord& file)
    : notes_(file.ListsLosses() ? file.notes : nullptr), path_(Escaped(ConfigPath(file))) {}

LossList& LossList::Unlisted() {
  static LossList unlisted;  // never changes: every helper returns at once
  return unlisted;
}

// Uses notes_ without a check, so it must not be reached on a list whose notes_ is null.
void LossList::Add(long line, const std::string& text) {
  const std::string where = Text(messages::kLossLead) + Text(path_) + Text(messages::kLossAtLine) +
                            Text(line) + Text(messages::kLossAfterLine);
  notes_->Add(where, text);
}

void LossList::ListTextTooLong(long line, std::string_view field, std::size_t length,
                               std::size_t capacity, std::string_view end) {
  Add(line, Text(field) + Text(messages::kTextIs) + Text(static_cast<std::int64_t>(length)) +
                Text(messages::kTextKept) + Text(static_cast<std::int64_t>(capacity)) + Text(end));
}

void LossList::ListNumberCut(long line, std::string_view number, std::int64_t denoted, long kept) {
  Add(line, Text(number) + Text(denoted) + Text(messages::kNumberKeptAs) + Text(kept));
}

// For 65541 the number is 5, and the note says which slot it names; 511 names none and gets the
// caller's ending.
void LossList::ListSlotNumber(long line, std::int64_t denoted, int number,
                              std::string_view dropped) {
  const std::string text = Text(messages::kSlotNumber) + Text(denoted);
  if (!IsSlotNumber(number)) return Add(line, text + Text(dropped));
  Add(line, text + Text(messages::kSlotNames) + Text(number));
}

void LossList::ListAreaFilled(int number, long line) {
  long& earlier = filled_at_[static_cast<std::size_t>(number)];
  if (earlier != 0) {
    Add(line,
        Text(messages::kAreaAgain) + Text(number) + Text(messages::kAreaAgainEnd) + Text(earlier));
  }
  earlier = line;
}

void LossList::ListLinesNotRead(long line, long count) {
  Add(line, Text(messages::kNotRead) + Text(count));
}

}  // namespace zarvo
