/*
 * Reads a token as sign, then '$', then digits, checking the range on the magnitude before the
 * sign is applied. The forgiving functions build on the strict NumberValue, turning its nullopt
 * into 0, and the cut to 16 bits comes last.
 */
#include "textio/numbers.h"

namespace zarvo {
namespace {

// The value of `digit` in base 10 or 16, or -1 when it is not a digit there.
int DigitValue(char digit, bool hex) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (!hex) return -1;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::int64_t> NumberValue(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  const bool hex = !token.empty() && token.front() == '$';
  if (hex) token.remove_prefix(1);
  // A sign or '$' with no digits after it ends here.
  if (token.empty()) return std::nullopt;

  const std::uint64_t limit = hex ? 0xFFFF'FFFFu : 0x7FFF'FFFFu;
  std::uint64_t magnitude = 0;
  for (const char digit : token) {
    const int value = DigitValue(digit, hex);
    if (value < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(value);
    // Tested after every digit, so the magnitude stays within 32 bits between steps and cannot
    // overflow 64, however long the token.
    if (magnitude > limit) return std::nullopt;
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::int64_t NumberValueOrZero(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return NumberValue(text).value_or(0);
}

// "40000" gives 40000 - 65536 = -25536.
std::int16_t NumberOrZero(std::string_view text) { return LowSixteenBits(NumberValueOrZero(text)); }

}  // namespace zarvo
