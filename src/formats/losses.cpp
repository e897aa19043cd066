#include "formats/losses.h"

#include "driver/notes.h"

namespace zarvo {
namespace {

std::string Text(std::string_view text) { return std::string(text); }
std::string Text(std::int64_t number) { return std::to_string(number); }

}  // namespace

LossList::LossList(const ConfigFile& file)
    : notes_(file.list_losses ? file.notes : nullptr), name_(file.name) {}

LossList& LossList::Unlisted() {
  static LossList unlisted;  // never changes: every helper returns at once
  return unlisted;
}

void LossList::Add(long line, const std::string& text) {
  const std::string where = Text(messages::kLossLead) + Text(name_) + Text(messages::kLossAtLine) +
                            Text(line) + Text(messages::kLossAfterLine);
  notes_->Add(where, text);
}

void LossList::TextTooLong(long line, std::string_view field, std::size_t length,
                           std::size_t capacity, std::string_view end) {
  if (!wanted() || length <= capacity) return;
  Add(line, Text(field) + Text(messages::kTextIs) + Text(static_cast<std::int64_t>(length)) +
                Text(messages::kTextKept) + Text(static_cast<std::int64_t>(capacity)) + Text(end));
}

void LossList::NumberCut(long line, std::string_view number, std::int64_t denoted, long kept) {
  if (!wanted() || denoted == kept) return;
  Add(line, Text(number) + Text(denoted) + Text(messages::kNumberKeptAs) + Text(kept));
}

void LossList::SlotNumber(long line, std::int64_t denoted, int number, std::string_view dropped) {
  if (!wanted()) return;
  const std::string text = Text(messages::kSlotNumber) + Text(denoted);
  if (!IsSlotNumber(number)) {
    Add(line, text + Text(dropped));
  } else if (denoted != number) {
    Add(line, text + Text(messages::kSlotNames) + Text(number));
  }
}

void LossList::AreaFilled(int number, long line) {
  if (!wanted()) return;
  long& earlier = filled_at_[static_cast<std::size_t>(number)];
  if (earlier != 0) {
    Add(line,
        Text(messages::kAreaAgain) + Text(number) + Text(messages::kAreaAgainEnd) + Text(earlier));
  }
  earlier = line;
}

void LossList::LinesNotRead(long line, long count) {
  if (wanted() && count > 0) Add(line, Text(messages::kNotRead) + Text(count));
}

}  // namespace zarvo
