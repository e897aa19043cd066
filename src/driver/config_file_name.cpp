#include "driver/config_file_name.h"

#include <algorithm>

#include "driver/conversions.h"
#include "platform/file_system.h"

namespace zarvo {
namespace {

std::string config_file_name(kConfigFileName);

char FoldAsciiCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

}  // namespace

const std::string& ConfigFileName() { return config_file_name; }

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

void ResolveConfigFileName() {
  platform::FileSystem& fs = platform::CurrentFileSystem();
  config_file_name = kConfigFileName;
  platform::FileStatus exact;
  if (fs.LinkStatus(config_file_name, &exact) == 0 && exact.exists) return;
  std::vector<std::string> names;
  if (fs.ListDirectory(".", &names) == 0) config_file_name = ChooseConfigFileName(names);
}

}  // namespace zarvo
