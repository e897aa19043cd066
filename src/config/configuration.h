#pragma once

// The whole board configuration as one plain record: the header values and the 256
// numbered area slots. A slot number is the area's identity in every file layout.

#include <array>
#include <cstdint>

#include "config/bounded_text.h"

namespace zarvo {

inline constexpr int kAreaCount = 256;

struct AreaSlot {
  BoundedText<50> Path;
  BoundedText<30> Name;
  std::uint8_t Kind = 0;  // 3 is the netmail area; every other code is copied unchanged

  friend bool operator==(const AreaSlot&, const AreaSlot&) = default;
};

using AreaTable = std::array<AreaSlot, kAreaCount>;

struct Configuration {
  AreaTable Areas;
  BoundedText<255> SysopName;
  BoundedText<255> Address;
  BoundedText<255> SecondAddress;
  BoundedText<255> BbsName;
  std::uint16_t NumericSetting = 0;

  friend bool operator==(const Configuration&, const Configuration&) = default;
};

// True for the numbers that name a slot of the table (0 to 255).
constexpr bool IsSlotNumber(int number) { return number >= 0 && number < kAreaCount; }

// Sets every field to the value that every run starts from.
void LoadDefaults(Configuration& config);

// Gives slot 0 the netmail area of a freshly created file; leaves the rest as it is.
void SeedFreshFile(Configuration& config);

}  // namespace zarvo
