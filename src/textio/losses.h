#pragma once

// The loss list: what the 2.00 layout will not keep as it stands, one note each on the
// run's notes, naming the file and the line as the line rules count lines. The readers
// call one helper per kind of loss as they go; each does nothing unless the driver made
// the list with notes to add it to (as it does when the run asks for the list). The helpers are inline
// tests, so that a run without the list pays a branch per value and no call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "messages.h"
#include "textio/line_reader.h"

namespace zarvo {

class Notes;

class LossList {
 public:
  // The list of the file read by `file`, named by `path` (escaped, as a line begins),
  // added to `notes`; none: nothing is listed. From the failure that stops the reading
  // on, nothing more is listed.
  LossList(Notes* notes, std::string path, const LineReader& file);
  // A list that lists nothing, for what is dropped whole anyway.
  LossList() = default;
  LossList(const LossList&) = delete;
  LossList& operator=(const LossList&) = delete;

  bool wanted() const { return notes_ != nullptr && !file_->Failed(); }

  // A text of `length` characters on `line`, read into a field of `capacity`; `pattern`
  // says what becomes of it (messages::kTextKept or kSettingLineRead).
  void TextTooLong(long line, std::string_view field, std::size_t length, std::size_t capacity,
                   std::string_view pattern = messages::kTextKept) {
    if (wanted() && length > capacity) ListTextTooLong(line, field, length, capacity, pattern);
  }
  // A number whose text denotes `denoted` and whose field keeps `kept`.
  void NumberCut(long line, std::string_view number, std::int64_t denoted, long kept) {
    if (wanted() && denoted != kept) ListNumberCut(line, number, denoted, kept);
  }
  // A slot number whose text denotes `denoted` and whose cut to 16 bits gives `number`:
  // a slot other than the one denoted, or none (`dropped`, messages::kNoSlotLine or
  // kNoSlotGroup, says what is lost then).
  void SlotNumber(long line, std::int64_t denoted, int number, std::string_view dropped) {
    if (wanted() && (denoted != number || !IsSlotNumber(number))) {
      ListSlotNumber(line, denoted, number, dropped);
    }
  }
  // Slot `number` (0 to 255) filled by `line`: listed when an earlier line filled it.
  void AreaFilled(int number, long line) {
    if (wanted()) ListAreaFilled(number, line);
  }
  // `count` area lines not read after the line of area 255, the first of them on `line`.
  void LinesNotRead(long line, long count) {
    if (wanted() && count > 0) ListLinesNotRead(line, count);
  }

 private:
  void ListTextTooLong(long line, std::string_view field, std::size_t length, std::size_t capacity,
                       std::string_view pattern);
  void ListNumberCut(long line, std::string_view number, std::int64_t denoted, long kept);
  void ListSlotNumber(long line, std::int64_t denoted, int number, std::string_view dropped);
  void ListAreaFilled(int number, long line);
  void ListLinesNotRead(long line, long count);

  Notes* notes_ = nullptr;
  const LineReader* file_ = nullptr;  // set where notes_ is
  std::string path_;                          // the file's, escaped, as its lines begin
  std::array<long, kAreaCount> filled_at_{};  // the line that filled each slot, or 0
};

// Reads the current line into `field`, and lists it when it is longer than the field.
template <std::size_t N>
void ReadText(LineReader& file, BoundedText<N>& field, LossList& losses, std::string_view what,
              std::string_view pattern = messages::kTextKept) {
  const long line = file.LineNumber();
  file.ReadLine(field);
  losses.TextTooLong(line, what, file.LastLineLength(), N, pattern);
}

}  // namespace zarvo
