#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

struct NumberCase {
  std::string text;
  std::optional<std::int16_t> value;  // nullopt: not a number
};

// The syntax both ReadNumber and NumberOrZero apply to a whole token.
TEST(NumberValueTest, AcceptsExactlyTheNumberSyntax) {
  const NumberCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"+5", 5},
      {"-1", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"+$a", 10},
      {"70000", 4464},    // low 16 bits
      {"40000", -25536},  // read as a signed 16-bit value
      {"65535", -1},
      {"2147483647", -1},  // the largest decimal magnitude: 31 bits
      {"-2147483647", 1},
      {"2147483648", std::nullopt},  // 32 bits is too many for decimal
      {"-2147483648", std::nullopt},
      {"$FFFFFFFF", -1},        // 32 bits is the limit for hexadecimal
      {"$0000000000FFFF", -1},  // leading zeros do not count
      {"$100000000", std::nullopt},
      {"00000000000000000000000000042", 42},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"4x", std::nullopt},
      {"$G", std::nullopt},
      {"12 ", std::nullopt},
      {" 12", std::nullopt},
      {"1-", std::nullopt},
      {"+-1", std::nullopt},
      {"$-1", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    const std::optional<std::int64_t> value = NumberValue(c.text);
    const std::optional<std::int16_t> low =
        value ? std::optional<std::int16_t>(LowSixteenBits(*value)) : std::nullopt;
    EXPECT_EQ(low, c.value) << '"' << c.text << '"';
  }
}

// The value before the cut, which tells whether the cut changed it.
TEST(NumberValueTest, GivesTheValueTheTextDenotes) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"70000", 70000},           {"-1", -1},
      {"$FFFFFFFF", 0xFFFF'FFFF}, {"-2147483647", -2147483647},
      {"65791", 65791},           {"4x", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(NumberValue(text), value) << text;
  EXPECT_EQ(NumberValueOrZero("  300"), 300);
  EXPECT_EQ(NumberValueOrZero("300 "), 0);
}

TEST(NumberOrZeroTest, SkipsLeadingBlanksOnlyAndNeverFails) {
  const std::pair<std::string, std::int16_t> cases[] = {
      {" 12", 12}, {"   -3", -3},     {"12 ", 0},  {"", 0},       {"   ", 0},         {"abc", 0},
      {"+5", 5},   {"40000", -25536}, {"\t12", 0}, {"$FFFF", -1}, {"99999999999", 0},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(NumberOrZero(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace zarvo
