#pragma once

// What the 2.00 layout cannot write as it stands.

#include <string_view>

#include "config/configuration.h"

namespace zarvo {

// The board program splits an area line at its first three commas, so a comma in an
// area's name would cut the name and break the path: it is written as this instead.
inline constexpr char kNameCommaStandIn = ';';

// True when `slot`'s name holds a comma, which the saver writes as kNameCommaStandIn.
inline bool NameHoldsComma(const AreaSlot& slot) {
  return slot.Name.view().find(',') != std::string_view::npos;
}

}  // namespace zarvo
