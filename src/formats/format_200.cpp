// The 2.00 layout, the only one written: 262 lines, each ended by CR LF. Lines 1 to 6 are
// "2.00", the operator's name, the board's name, the address, the second address and
// the numeric setting; then one line "number,kind,name,path" for each slot from 0 to
// 255, filled or empty. Texts are written as stored, except that a comma in an area's
// name is written as a semicolon (see format_200.h).

#include "formats/format_200.h"

#include <algorithm>
#include <array>

#include "driver/conversions.h"
#include "driver/messages.h"
#include "platform/console.h"
#include "textio/replacement_file.h"

namespace zarvo {
namespace {

void WriteLine(ReplacementFile& file, std::string_view text) {
  file.WriteText(text);
  file.EndLine();
}

void WriteHeader(ReplacementFile& file, const Configuration& config) {
  WriteLine(file, "2.00");
  WriteLine(file, config.SysopName.view());
  WriteLine(file, config.BbsName.view());
  WriteLine(file, config.Address.view());
  WriteLine(file, config.SecondAddress.view());
  file.WriteNumber(config.NumericSetting);
  file.EndLine();
}

void WriteAreaName(ReplacementFile& file, const AreaSlot& slot) {
  const std::string_view name = slot.Name.view();
  std::array<char, decltype(slot.Name)::kCapacity> written;
  std::replace_copy(name.begin(), name.end(), written.begin(), ',', kNameCommaStandIn);
  file.WriteText({written.data(), name.size()});
}

void WriteAreaLine(ReplacementFile& file, int number, const AreaSlot& slot) {
  file.WriteNumber(number);
  file.WriteText(",");
  file.WriteNumber(slot.Kind);
  file.WriteText(",");
  WriteAreaName(file, slot);
  file.WriteText(",");
  WriteLine(file, slot.Path.view());
}

}  // namespace

bool NameHoldsComma(const AreaSlot& slot) {
  return slot.Name.view().find(',') != std::string_view::npos;
}

IoErrorCode SaveFormat200(const ConfigFile& config_file, const Configuration& config) {
  ReplacementFile file;
  if (const IoErrorCode error =
          file.CreateForWriting(config_file.found, config_file.name, config_file.backup))
    return error;
  platform::WriteLine(messages::kSaving);
  WriteHeader(file, config);
  for (int number = 0; number < kAreaCount; ++number) {
    WriteAreaLine(file, number, config.Areas[number]);
  }
  if (const IoErrorCode refusal = file.Commit()) return refusal;
  platform::WriteLine(messages::kDone);
  if (!file.GroupKept()) {
    platform::WriteErrorLine(messages::kPrefix,
                             config_file.name + std::string(messages::kGroupNotKept));
  }
  return 0;
}

}  // namespace zarvo
