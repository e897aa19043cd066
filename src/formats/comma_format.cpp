// The 2.00.04 layout is the 2.00 one with another version on line 1; the 2.00.0x layouts
// lack the second address (line 5). The area lines go to the slots they name, in any
// order, a later line for a slot replacing an earlier one, up to the line of slot 255.

#include "formats/comma_format.h"

#include <algorithm>

#include "driver/conversions.h"
#include "textio/losses.h"
#include "messages.h"
#include "textio/line_reader.h"
#include "textio/line_rules.h"
#include "textio/numbers.h"

namespace zarvo {
namespace {

using Line = BoundedText<255>;

// Gives the text in front of the first comma of `rest` and removes it with the comma;
// with no comma left, gives an empty text and leaves `rest` as it is.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return {};
  const std::string_view field = rest.substr(0, comma);
  rest.remove_prefix(comma + 1);
  return field;
}

// A line of blanks and control bytes names no slot; read as a number it would name
// slot 0 and wipe the netmail area.
bool IsBlank(std::string_view line) {
  return std::none_of(line.begin(), line.end(),
                      [](char byte) { return IsTokenByte(static_cast<unsigned char>(byte)); });
}

// What an area line loses; `cut` is how much of the line was not kept, which the path
// at its end loses with it.
void ListAreaLine(LossList& losses, long line, const AreaLine& area, std::size_t cut) {
  if (!losses.wanted()) return;
  losses.SlotNumber(line, area.number_value, area.number, messages::kNoSlotLine);
  if (!IsSlotNumber(area.number)) return;
  losses.AreaFilled(area.number, line);
  losses.NumberCut(line, messages::kNumberKind, area.kind_value, area.slot.Kind);
  losses.TextTooLong(line, messages::kFieldAreaName, area.name_length,
                     decltype(area.slot.Name)::kCapacity);
  losses.TextTooLong(line, messages::kFieldAreaPath, area.path_length + cut,
                     decltype(area.slot.Path)::kCapacity);
}

// The board program stops at the line of area 255, and so does the reader; for the list
// alone, the non-blank lines after it are counted.
void CountLinesNotRead(LineReader& file, LossList& losses) {
  if (!losses.wanted()) return;
  long first = 0;
  long count = 0;
  while (!file.AtEndOfData()) {
    const long number = file.LineNumber();
    if (IsBlank(file.ReadLine<Line::kCapacity>().view())) continue;
    if (count++ == 0) first = number;
  }
  losses.LinesNotRead(first, count);
}

void ReadAreaLines(LineReader& file, AreaTable& areas, LossList& losses) {
  while (!file.AtEndOfData()) {
    const long number = file.LineNumber();
    const Line line = file.ReadLine<Line::kCapacity>();
    if (IsBlank(line.view())) continue;
    const AreaLine area = SplitAreaLine(line.view());
    ListAreaLine(losses, number, area, file.LastLineLength() - line.size());
    if (!IsSlotNumber(area.number)) continue;
    areas[static_cast<std::size_t>(area.number)] = area.slot;
    if (area.number == kAreaCount - 1) return CountLinesNotRead(file, losses);
  }
}

}  // namespace

AreaLine SplitAreaLine(std::string_view line) {
  std::string_view rest = line;
  AreaLine area;  // every field is set below
  area.number_value = NumberValueOrZero(TakeField(rest));
  area.number = LowSixteenBits(area.number_value);
  area.kind_value = NumberValueOrZero(TakeField(rest));
  area.slot.Kind = static_cast<std::uint8_t>(area.kind_value);
  const std::string_view name = TakeField(rest);
  area.slot.Name = name;
  area.name_length = name.size();
  area.slot.Path = rest;
  area.path_length = rest.size();
  return area;
}

void ReadCommaFormat(LineReader& file, Configuration& config, LossList& losses,
                     HasSecondAddress second) {
  file.ReadLine<Line::kCapacity>();  // the version, already known
  ReadText(file, config.SysopName, losses, messages::kFieldSysop);
  ReadText(file, config.BbsName, losses, messages::kFieldBbs);
  ReadText(file, config.Address, losses, messages::kFieldAddress);
  if (second == HasSecondAddress::kYes) {
    ReadText(file, config.SecondAddress, losses, messages::kFieldSecondAddress);
  }
  config.NumericSetting = static_cast<std::uint16_t>(file.ReadNumber());
  losses.NumberCut(file.LineNumber(), messages::kNumberSetting, file.LastNumberValue(),
                   config.NumericSetting);
  file.SkipLine();
  ReadAreaLines(file, config.Areas, losses);
}

}  // namespace zarvo
