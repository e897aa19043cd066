// The 2.00.04 layout is the 2.00 one with another version on line 1; the 2.00.0x layouts
// lack the second address (line 5). The area lines go to the slots they name, in any
// order, a later line for a slot replacing an earlier one, up to the line of slot 255.

#include "formats/comma_format.h"

#include <algorithm>

#include "driver/conversions.h"
#include "driver/messages.h"
#include "platform/console.h"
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

void ReadAreaLines(LineReader& file, AreaTable& areas) {
  while (!file.AtEndOfData()) {
    const Line line = file.ReadLine<Line::kCapacity>();
    if (IsBlank(line.view())) continue;
    const AreaLine area = SplitAreaLine(line.view());
    if (!IsSlotNumber(area.number)) continue;
    areas[area.number] = area.slot;
    if (area.number == kAreaCount - 1) return;
  }
}

}  // namespace

AreaLine SplitAreaLine(std::string_view line) {
  std::string_view rest = line;
  AreaLine area{};
  area.number = NumberOrZero(TakeField(rest));
  area.slot.Kind = static_cast<std::uint8_t>(NumberOrZero(TakeField(rest)));
  area.slot.Name = TakeField(rest);
  area.slot.Path = rest;
  return area;
}

IoErrorCode ReadCommaFormat(const ConfigFile& config_file, Configuration& config,
                            HasSecondAddress second, const VersionText& version) {
  LineReader file(config_file.read_buffer_size, config_file.line_ends);
  if (const IoErrorCode error = file.OpenForReading(config_file.found)) return error;
  platform::WriteLine(messages::kReadingOld, version.view());
  file.ReadLine<Line::kCapacity>();  // the version, already known
  config.SysopName = file.ReadLine<Line::kCapacity>();
  config.BbsName = file.ReadLine<Line::kCapacity>();
  config.Address = file.ReadLine<Line::kCapacity>();
  if (second == HasSecondAddress::kYes) config.SecondAddress = file.ReadLine<Line::kCapacity>();
  config.NumericSetting = static_cast<std::uint16_t>(file.ReadNumber());
  file.SkipLine();
  ReadAreaLines(file, config.Areas);
  file.CloseFile();
  return 0;
}

}  // namespace zarvo
