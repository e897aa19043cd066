#pragma once

// The layouts that the program reads, one table in the order in which the version check
// tries them: a first line of exactly "2.00" (a 2.00 file with Unix line ends, which the
// board program does not read, is read again as 2.00.04 is), one that begins with
// "2.00.04", one that begins with "2.00.0", and exactly "1.02". Dispatch, --help and the
// tests take the layouts from here.

#include <string>
#include <string_view>

#include "driver/conversions.h"

namespace zarvo {

enum class VersionMatch : bool { kExact, kPrefix };

// A reader as conversions.h declares them.
using LayoutReader = void (*)(LineReader& file, Configuration& config, LossList& losses);

struct Layout {
  std::string_view version;  // the first line, or how it begins
  VersionMatch match;
  LayoutReader read;
  std::string_view name;  // the layout's name, as --help gives it; empty: not named there

  bool Matches(std::string_view first_line) const {
    return match == VersionMatch::kExact ? first_line == version : first_line.starts_with(version);
  }
};

inline void ReadWithSecondAddress(LineReader& file, Configuration& config, LossList& losses) {
  ReadCommaFormat(file, config, losses, HasSecondAddress::kYes);
}
inline void ReadWithoutSecondAddress(LineReader& file, Configuration& config, LossList& losses) {
  ReadCommaFormat(file, config, losses, HasSecondAddress::kNo);
}

inline constexpr Layout kLayouts[] = {
    {"2.00", VersionMatch::kExact, ReadWithSecondAddress, ""},
    {"2.00.04", VersionMatch::kPrefix, ReadWithSecondAddress, "2.00.04"},
    {"2.00.0", VersionMatch::kPrefix, ReadWithoutSecondAddress, "2.00.0x"},
    {"1.02", VersionMatch::kExact, ReadFormat102, "1.02"},
};

// True for the layout that the saver writes, the table's first: a file of it needs no
// conversion, unless its lines end with LF.
inline bool IsTheLayoutWritten(const Layout& layout) { return &layout == &kLayouts[0]; }

// The first layout that a file whose first line is `first_line` has; none when it is
// of no layout that the program reads.
inline const Layout* LayoutOf(std::string_view first_line) {
  for (const Layout& layout : kLayouts) {
    if (layout.Matches(first_line)) return &layout;
  }
  return nullptr;
}

// The names of the layouts read, oldest first, as --help lists them: "1.02, 2.00.0x or
// 2.00.04".
std::string LayoutNames();

}  // namespace zarvo
