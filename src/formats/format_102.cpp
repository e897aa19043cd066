// The 1.02 layout keeps one value per line: the version, the operator's name, the
// board's name, the zone, the address without its zone and the numeric setting, then
// groups of four lines (slot number, kind, name, path) until the end of the data.

#include "driver/conversions.h"
#include "driver/messages.h"
#include "platform/console.h"
#include "textio/numbers.h"
#include "textio/text_file.h"

namespace zarvo {
namespace {

using Line = BoundedText<255>;
// The numeric setting's line is read as its first 10 characters.
using SettingLine = BoundedText<10>;

// The common group: its four lines whole in the buffer and its numbers plain digits.
// Reads it from `lines` and gives true; gives false for any other group, which is then
// read line by line.
bool ReadPlainGroup(const std::array<std::string_view, 4>& lines, AreaTable& areas,
                    AreaSlot& dropped) {
  // A line of digits is the number token ReadNumber would read; others are left to it.
  const auto number = ParsePlainDecimal(lines[0]);
  const auto kind = ParsePlainDecimal(lines[1]);
  if (!number || !kind) return false;
  const int slot_number = static_cast<std::int16_t>(static_cast<std::uint16_t>(*number));
  AreaSlot& slot = IsSlotNumber(slot_number) ? areas[slot_number] : dropped;
  slot.Kind = static_cast<std::uint8_t>(*kind);
  slot.Name.AssignPadded(lines[2]);
  slot.Path.AssignPadded(lines[3]);
  return true;
}

// Any group, line by line, with the number rules in full.
void ReadGroup(TextFile& file, AreaTable& areas, AreaSlot& dropped) {
  const int number = file.ReadNumber();
  file.SkipLine();
  AreaSlot& slot = IsSlotNumber(number) ? areas[number] : dropped;
  slot.Kind = static_cast<std::uint8_t>(file.ReadNumber());
  file.SkipLine();
  file.ReadLine(slot.Name);
  file.ReadLine(slot.Path);
}

void ReadAreaGroups(TextFile& file, AreaTable& areas) {
  AreaSlot dropped;  // a group for no slot is read whole into this and forgotten
  // Where a group is not plain, the next ones are mostly not plain either, and a failed
  // try costs about as much as reading a group: a few are read line by line before the
  // next try.
  constexpr int kGroupsBeforeNextTry = 8;
  for (;;) {
    file.TakeLines<4>([&](const std::array<std::string_view, 4>& lines) {
      return ReadPlainGroup(lines, areas, dropped);
    });
    for (int group = 0; group < kGroupsBeforeNextTry; ++group) {
      // Blank lines after the last group end the groups; read as one they would wipe slot 0.
      file.SkipBlanks();
      if (file.AtEndOfData()) return;
      ReadGroup(file, areas, dropped);
    }
  }
}

}  // namespace

IoErrorCode ReadFormat102(Configuration& config) {
  TextFile file;
  if (const IoErrorCode error = file.OpenForReading(ConfigFileName())) return error;
  platform::WriteLine(messages::kReading102);
  file.ReadLine<VersionText::kCapacity>();  // "1.02", already known
  config.SysopName = file.ReadLine<Line::kCapacity>();
  config.BbsName = file.ReadLine<Line::kCapacity>();
  const Line zone = file.ReadLine<Line::kCapacity>();
  const Line address = file.ReadLine<Line::kCapacity>();
  std::string joined(zone.view());
  joined += ':';
  joined += address.view();
  config.Address = std::string_view(joined);
  const SettingLine setting = file.ReadLine<SettingLine::kCapacity>();
  config.NumericSetting = static_cast<std::uint16_t>(NumberOrZero(setting.view()));
  ReadAreaGroups(file, config.Areas);
  file.CloseFile();
  return 0;
}

}  // namespace zarvo
