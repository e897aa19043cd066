/*
 * Turns each loss that the inline tests of LossList let through into one diagnostic line and adds
 * it to the run's notes. The methods here use notes_ without a null test, so they rely on those
 * helpers having checked wanted() first.
 */
#include "textio/losses.h"

#include <utility>

#include "textio/message_text.h"
#include "textio/notes.h"

namespace zarvo {

LossList::LossList(Notes* notes, std::string path, const LineReader& file)
    : notes_(notes), file_(&file), path_(std::move(path)) {}

void LossList::ListTextTooLong(long line, std::string_view field, std::size_t length,
                               std::size_t capacity, std::string_view pattern) {
  notes_->Add(DiagnosticLine(pattern, {{"path", path_},
                                       {"line", line},
                                       {"field", field},
                                       {"length", length},
                                       {"capacity", capacity}}));
}

void LossList::ListNumberCut(long line, std::string_view number, std::int64_t denoted, long kept) {
  notes_->Add(DiagnosticLine(
      messages::kNumberKeptAs,
      {{"path", path_}, {"line", line}, {"number", number}, {"value", denoted}, {"kept", kept}}));
}

void LossList::ListSlotNumber(long line, std::int64_t denoted, int number,
                              std::string_view dropped) {
  // A denoted 65541 cut to 16 bits gives 5, which is a slot, so kSlotNames is taken; a number that
  // is no slot takes the caller's `dropped`.
  const std::string_view pattern = IsSlotNumber(number) ? messages::kSlotNames : dropped;
  notes_->Add(DiagnosticLine(
      pattern, {{"path", path_}, {"line", line}, {"value", denoted}, {"area", number}}));
}

void LossList::ListAreaFilled(int number, long line) {
  // Indexed without a bounds check, so `number` must be 0 to 255.
  long& earlier = filled_at_[static_cast<std::size_t>(number)];
  if (earlier != 0) {
    notes_->Add(
        DiagnosticLine(messages::kAreaAgain,
                       {{"path", path_}, {"line", line}, {"area", number}, {"earlier", earlier}}));
  }
  earlier = line;
}

void LossList::ListLinesNotRead(long line, long count) {
  notes_->Add(
      DiagnosticLine(messages::kNotRead, {{"path", path_}, {"line", line}, {"count", count}}));
}

}  // namespace zarvo
