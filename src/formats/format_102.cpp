// The 1.02 layout keeps one value per line: the version, the operator's name, the
// board's name, the zone, the address without its zone and the numeric setting, then
// groups of four lines (slot number, kind, name, path) until the end of the data.

#include <string>

#include "driver/conversions.h"
#include "textio/losses.h"
#include "messages.h"
#include "textio/line_reader.h"
#include "textio/numbers.h"

namespace zarvo {
namespace {

using Line = BoundedText<255>;
// The numeric setting's line is read as its first 10 characters.
using SettingLine = BoundedText<10>;

// One group of four lines: slot number, kind, name, path.
void ReadGroup(LineReader& file, AreaTable& areas, AreaSlot& dropped, LossList& losses,
               LossList& unlisted) {
  const int number = file.ReadNumber();
  losses.SlotNumber(file.LineNumber(), file.LastNumberValue(), number, messages::kNoSlotGroup);
  const bool kept = IsSlotNumber(number);
  if (kept) losses.AreaFilled(number, file.LineNumber());
  // What a dropped group would lose besides is lost with it.
  LossList& listed = kept ? losses : unlisted;
  file.SkipLine();
  AreaSlot& slot = kept ? areas[static_cast<std::size_t>(number)] : dropped;
  slot.Kind = static_cast<std::uint8_t>(file.ReadNumber());
  listed.NumberCut(file.LineNumber(), messages::kNumberKind, file.LastNumberValue(), slot.Kind);
  file.SkipLine();
  ReadText(file, slot.Name, listed, messages::kFieldAreaName);
  ReadText(file, slot.Path, listed, messages::kFieldAreaPath);
}

void ReadAreaGroups(LineReader& file, AreaTable& areas, LossList& losses) {
  AreaSlot dropped;   // a group for no slot is read whole into this and forgotten,
  LossList unlisted;  // and what it loses besides with it
  for (;;) {
    // Blank lines after the last group end the groups; read as one they would wipe slot 0.
    file.SkipBlanks();
    if (file.AtEndOfData()) return;
    ReadGroup(file, areas, dropped, losses, unlisted);
  }
}

// The address is the zone and the line after it, joined as zone:address.
void ReadAddress(LineReader& file, Configuration& config, LossList& losses) {
  const long line = file.LineNumber();
  const Line zone = file.ReadLine<Line::kCapacity>();
  const std::size_t zone_length = file.LastLineLength();
  const Line address = file.ReadLine<Line::kCapacity>();
  std::string joined(zone.view());
  joined += ':';
  joined += address.view();
  config.Address = std::string_view(joined);
  losses.TextTooLong(line, messages::kFieldZoneAndAddress, zone_length + 1 + file.LastLineLength(),
                     decltype(config.Address)::kCapacity);
}

void ReadSetting(LineReader& file, Configuration& config, LossList& losses) {
  const long line = file.LineNumber();
  SettingLine setting;
  ReadText(file, setting, losses, messages::kFieldSettingLine, messages::kSettingLineRead);
  config.NumericSetting = static_cast<std::uint16_t>(NumberOrZero(setting.view()));
  losses.NumberCut(line, messages::kNumberSetting, NumberValueOrZero(setting.view()),
                   config.NumericSetting);
}

}  // namespace

void ReadFormat102(LineReader& file, Configuration& config, LossList& losses) {
  file.ReadLine<VersionText::kCapacity>();  // "1.02", already known
  ReadText(file, config.SysopName, losses, messages::kFieldSysop);
  ReadText(file, config.BbsName, losses, messages::kFieldBbs);
  ReadAddress(file, config, losses);
  ReadSetting(file, config, losses);
  ReadAreaGroups(file, config.Areas, losses);
}

}  // namespace zarvo
