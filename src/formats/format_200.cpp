// The 2.00 layout, the only one written: 262 lines, each ended by CR LF. Lines 1 to 6 are
// "2.00", the operator's name, the board's name, the address, the second address and
// the numeric setting; then one line "number,kind,name,path" for each slot from 0 to
// 255, filled or empty. Texts are written as stored, except that a comma in an area's
// name is written as a semicolon (see kNameCommaStandIn).

#include <algorithm>
#include <array>
#include <charconv>

#include "driver/conversions.h"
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

// The longest area line: "255,255,", a name, a comma, a path and CR LF.
constexpr std::size_t kAreaLineLimit =
    8 + decltype(AreaSlot::Name)::kCapacity + 1 + decltype(AreaSlot::Path)::kCapacity + 2;

// The area line of slot `number`, "number,kind,name,path" and its end, made whole so that
// it goes to the file in one piece.
std::string_view FormatAreaLine(int number, const AreaSlot& slot,
                                std::array<char, kAreaLineLimit>& line) {
  char* const end = line.data() + line.size();
  char* at = std::to_chars(line.data(), end, number).ptr;
  *at++ = ',';
  at = std::to_chars(at, end, slot.Kind).ptr;
  *at++ = ',';
  const std::string_view name = slot.Name.view();
  char* const name_start = at;
  at = std::copy(name.begin(), name.end(), at);
  if (NameHoldsComma(slot)) std::replace(name_start, at, ',', kNameCommaStandIn);
  *at++ = ',';
  const std::string_view path = slot.Path.view();
  at = std::copy(path.begin(), path.end(), at);
  *at++ = '\r';
  *at++ = '\n';
  return {line.data(), static_cast<std::size_t>(at - line.data())};
}

void WriteAreaLines(ReplacementFile& file, const AreaTable& areas) {
  std::array<char, kAreaLineLimit> line;
  for (int number = 0; number < kAreaCount; ++number) {
    file.WriteText(FormatAreaLine(number, areas[static_cast<std::size_t>(number)], line));
  }
}

}  // namespace

Failure SaveFormat200(ReplacementFile& file, const Configuration& config) {
  WriteHeader(file, config);
  WriteAreaLines(file, config.Areas);
  return file.Commit();
}

}  // namespace zarvo
