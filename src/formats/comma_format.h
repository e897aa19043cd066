#pragma once

// The area lines of the comma layouts (2.00.04 and 2.00.0x, and 2.00 itself):
// "number,kind,name,path", split at the first three commas, so that a comma in a name
// moves the rest of it into the path, and the path may hold commas of its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/configuration.h"

namespace zarvo {

struct AreaLine {
  int number;  // the slot the line names; outside 0 to 255 it names none
  AreaSlot slot;
  // What the line's fields hold before they are cut to fit: the values their numbers
  // denote and the lengths of the name and the path.
  std::int64_t number_value;
  std::int64_t kind_value;
  std::size_t name_length;
  std::size_t path_length;
};

// Splits one area line. A field with no comma after it is empty, so a line without any
// comma names slot 0 and is all path; a malformed number counts as 0.
AreaLine SplitAreaLine(std::string_view line);

}  // namespace zarvo
