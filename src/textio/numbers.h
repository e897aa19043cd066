#pragma once

// The number syntax of configuration files: an optional "+" or "-", then decimal digits
// or "$" and hexadecimal digits, and nothing else. A decimal magnitude must fit in 31
// bits and a hexadecimal one in 32; the value, negated for "-", is kept to its low 16 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {
namespace numbers_detail {

// The magnitude that `digits` denote in base 10 or 16 when each is a digit there and the
// magnitude stays within `limit`; nullopt otherwise. One loop for each base: the
// decimal numbers of a typical file are read at a few instructions a digit.
inline std::optional<std::uint64_t> DecimalMagnitude(std::string_view digits, std::uint64_t limit) {
  std::uint64_t magnitude = 0;
  for (const char digit : digits) {
    const auto value = static_cast<unsigned char>(digit - '0');
    if (value > 9) return std::nullopt;
    magnitude = magnitude * 10 + value;
    if (magnitude > limit) return std::nullopt;
  }
  return magnitude;
}

inline std::optional<std::uint64_t> HexMagnitude(std::string_view digits, std::uint64_t limit) {
  std::uint64_t magnitude = 0;
  for (const char digit : digits) {
    unsigned value = 16;
    if (digit >= '0' && digit <= '9') value = static_cast<unsigned>(digit - '0');
    if (digit >= 'A' && digit <= 'F') value = static_cast<unsigned>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') value = static_cast<unsigned>(digit - 'a' + 10);
    if (value > 15) return std::nullopt;
    magnitude = magnitude * 16 + value;
    if (magnitude > limit) return std::nullopt;
  }
  return magnitude;
}

}  // namespace numbers_detail

// The value `token` denotes when all of it is a number, before the cut to 16 bits;
// nullopt otherwise. Inline: the reader calls it for every number token.
inline std::optional<std::int64_t> NumberValue(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  const bool hex = !token.empty() && token.front() == '$';
  if (hex) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  const auto magnitude = hex ? numbers_detail::HexMagnitude(token, 0xFFFF'FFFFu)
                             : numbers_detail::DecimalMagnitude(token, 0x7FFF'FFFFu);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

// The low 16 bits of a value that NumberValue gave.
constexpr std::int16_t LowSixteenBits(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// `text` as a number after leading blanks (byte 32 only), before the cut; 0 when it is
// empty or not a number, trailing blanks included. Never fails.
std::int64_t NumberValueOrZero(std::string_view text);

// The low 16 bits of NumberValueOrZero(text).
std::int16_t NumberOrZero(std::string_view text);

}  // namespace zarvo
