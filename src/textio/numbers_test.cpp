#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

struct NumberCase {
  std::string text;
  std::optional<std::int64_t> denoted;  // nullopt: not a number
  std::optional<std::int16_t> value;    // what is kept: the low 16 bits
};

// The syntax both ReadNumber and NumberOrZero apply to a whole token, the value the text
// denotes, which tells whether the cut changed it, and the value after the cut.
TEST(NumberValueTest, AcceptsExactlyTheNumberSyntax) {
  const NumberCase cases[] = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"+5", 5, 5},
      {"-1", -1, -1},
      {"$1F", 31, 31},
      {"$1f", 31, 31},
      {"-$10", -16, -16},
      {"+$a", 10, 10},
      {"70000", 70000, 4464},  // low 16 bits
      {"65791", 65791, 255},
      {"40000", 40000, -25536},  // read as a signed 16-bit value
      {"65535", 65535, -1},
      {"2147483647", 2147483647, -1},  // the largest decimal magnitude: 31 bits
      {"-2147483647", -2147483647, 1},
      {"2147483648", std::nullopt, std::nullopt},  // 32 bits is too many for decimal
      {"-2147483648", std::nullopt, std::nullopt},
      {"$FFFFFFFF", 4294967295, -1},   // 32 bits is the limit for hexadecimal
      {"$0000000000FFFF", 65535, -1},  // leading zeros do not count
      {"$100000000", std::nullopt, std::nullopt},
      {"00000000000000000000000000042", 42, 42},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"-$", std::nullopt, std::nullopt},
      {"4x", std::nullopt, std::nullopt},
      {"$G", std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt},
      {" 12", std::nullopt, std::nullopt},
      {"1-", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"$-1", std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const NumberCase& c : cases) {
    const std::optional<std::int64_t> denoted = NumberValue(c.text);
    EXPECT_EQ(denoted, c.denoted) << '"' << c.text << '"';
    const std::optional<std::int16_t> low =
        denoted ? std::optional<std::int16_t>(LowSixteenBits(*denoted)) : std::nullopt;
    EXPECT_EQ(low, c.value) << '"' << c.text << '"';
  }
}

TEST(NumberOrZeroTest, SkipsLeadingBlanksOnlyAndNeverFails) {
  struct Case {
    std::string text;
    std::int64_t denoted;  // NumberValueOrZero
    std::int16_t value;    // NumberOrZero
  };
  const Case cases[] = {
      {" 12", 12, 12}, {"   -3", -3, -3},    {"12 ", 0, 0},         {"", 0, 0},
      {"   ", 0, 0},   {"abc", 0, 0},        {"+5", 5, 5},          {"40000", 40000, -25536},
      {"\t12", 0, 0},  {"$FFFF", 65535, -1}, {"99999999999", 0, 0}, {"  300", 300, 300},
      {"300 ", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberValueOrZero(c.text), c.denoted) << '"' << c.text << '"';
    EXPECT_EQ(NumberOrZero(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace zarvo
