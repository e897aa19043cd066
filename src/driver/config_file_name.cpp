#include "driver/config_file_name.h"

#include <algorithm>

#include "driver/conversions.h"
#include "platform/file_system.h"

namespace zarvo {
namespace {

char FoldAsciiCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

}  // namespace

std::string ChooseConfigFileName(const std::vector<std::string>& names) {
  const std::string* chosen = nullptr;
  for (const std::string& name : names) {
    if (name == kConfigFileName) return name;
    if (EqualsIgnoringAsciiCase(name, kConfigFileName) && (!chosen || name < *chosen)) {
      chosen = &name;
    }
  }
  return chosen ? *chosen : std::string(kConfigFileName);
}

std::string FindConfigFileName() {
  platform::FileSystem& fs = platform::CurrentFileSystem();
  platform::FileStatus exact;
  if (fs.LinkStatus(std::string(kConfigFileName), &exact) == 0 && exact.exists) {
    return std::string(kConfigFileName);
  }
  std::vector<std::string> names;
  if (fs.ListDirectory(".", &names) != 0) return std::string(kConfigFileName);
  return ChooseConfigFileName(names);
}

}  // namespace zarvo
