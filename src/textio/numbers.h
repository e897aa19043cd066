#pragma once

// The number syntax of configuration files: an optional "+" or "-", then decimal digits
// or "$" and hexadecimal digits, and nothing else. A decimal magnitude must fit in 31
// bits and a hexadecimal one in 32; the value, negated for "-", is kept to its low 16 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

// The value `token` denotes when all of it is a number, before the cut to 16 bits;
// nullopt otherwise.
std::optional<std::int64_t> NumberValue(std::string_view token);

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
