/*
 * Reads number text leniently: what NumberValue rejects becomes 0, so callers cannot tell it from
 * a real zero.
 */
#include "textio/numbers.h"

namespace zarvo {
std::int64_t NumberValueOrZero(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return NumberValue(text).value_or(0);
}

// The cut can change the sign: "40000" gives -25536.
std::int16_t NumberOrZero(std::string_view text) { return LowSixteenBits(NumberValueOrZero(text)); }

}  // namespace zarvo
