#pragma once

// The number syntax of configuration files: an optional "+" or "-", then decimal digits
// or "$" and hexadecimal digits, and nothing else. A decimal magnitude must fit in 31
// bits and a hexadecimal one in 32; the value, negated for "-", is kept to its low 16 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

// The low 16 bits of `token` when all of it is a number; nullopt otherwise.
std::optional<std::int16_t> ParseNumber(std::string_view token);

// `text` as a number after leading blanks (byte 32 only); 0 when it is empty or not a
// number, trailing blanks included. Never fails.
std::int16_t NumberOrZero(std::string_view text);

}  // namespace zarvo
