// The 1.02 layout keeps one value per line: the version, the operator's name, the
// board's name, the zone, the address without its zone and the numeric setting, then
// groups of four lines (slot number, kind, name, path) until the end of the data.

#include "driver/conversions.h"
#include "driver/messages.h"
#include "platform/console.h"
#include "textio/line_reader.h"
#include "textio/numbers.h"

namespace zarvo {
namespace {

using Line = BoundedText<255>;
// The numeric setting's line is read as its first 10 characters.
using SettingLine = BoundedText<10>;

// One group of four lines: slot number, kind, name, path.
void ReadGroup(LineReader& file, AreaTable& areas, AreaSlot& dropped) {
  const int number = file.ReadNumber();
  file.SkipLine();
  AreaSlot& slot = IsSlotNumber(number) ? areas[number] : dropped;
  slot.Kind = static_cast<std::uint8_t>(file.ReadNumber());
  file.SkipLine();
  file.ReadLine(slot.Name);
  file.ReadLine(slot.Path);
}

void ReadAreaGroups(LineReader& file, AreaTable& areas) {
  AreaSlot dropped;  // a group for no slot is read whole into this and forgotten
  for (;;) {
    // Blank lines after the last group end the groups; read as one they would wipe slot 0.
    file.SkipBlanks();
    if (file.AtEndOfData()) return;
    ReadGroup(file, areas, dropped);
  }
}

}  // namespace

IoErrorCode ReadFormat102(const ConfigFile& config_file, Configuration& config) {
  LineReader file(config_file.read_buffer_size, config_file.line_ends);
  if (const IoErrorCode error = file.OpenForReading(config_file.found)) return error;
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
