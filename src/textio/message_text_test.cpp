#include "textio/message_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "messages.h"

namespace zarvo {
namespace {

TEST(FillMessageTest, PutsEachValueWhereItsNameStands) {
  const std::string owned = "from a string";
  struct Case {
    std::string_view pattern;
    std::string filled;
  };
  const Case cases[] = {
      {"", ""},
      {"no placeholder", "no placeholder"},
      {"{path}", "Zarvo.Cfg"},
      {"{path}:{line}: {token} is not a number", "Zarvo.Cfg:7: 'x' is not a number"},
      // Out of order, twice, side by side.
      {"{line} {path} {line}", "7 Zarvo.Cfg 7"},
      {"{line}{line}", "77"},
      // Values of each kind: an empty text, zero, the extremes, a std::string.
      {"[{empty}]", "[]"},
      {"{zero} {negative} {largest}", "0 -9223372036854775808 18446744073709551615"},
      {"{owned}.", "from a string."},
      // A value is put in as it is, never read as a pattern itself.
      {"{braces}", "{path}"},
      // What no field names stays as it stands, so that a slip shows in the line.
      {"{unknown}: {path}", "{unknown}: Zarvo.Cfg"},
      {"{}", "{}"},
      {"a { b", "a { b"},
      {"a } b", "a } b"},
      {"{path", "{path"},
      {"{{path}}", "{{path}}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillMessage(c.pattern, {{"path", "Zarvo.Cfg"},
                                      {"line", 7L},
                                      {"token", std::string_view("'x'")},
                                      {"empty", ""},
                                      {"zero", 0},
                                      {"negative", std::numeric_limits<std::int64_t>::min()},
                                      {"largest", std::numeric_limits<std::uint64_t>::max()},
                                      {"owned", owned},
                                      {"braces", "{path}"}}),
              c.filled)
        << c.pattern;
  }
}

TEST(FillMessageTest, WithoutFieldsGivesThePatternAsItIs) {
  EXPECT_EQ(FillMessage(messages::kNothingChanged), messages::kNothingChanged);
  EXPECT_EQ(FillMessage("{path}: x"), "{path}: x");
}

// The lead is written once, before the filled words, and the line has no line end: the
// console adds it.
TEST(DiagnosticLineTest, LeadThenTheFilledWords) {
  EXPECT_EQ(DiagnosticLine(messages::kNotARegularFile, {{"path", "a/Zarvo.Cfg"}}),
            "zarvo-convert: a/Zarvo.Cfg: not a regular file");
  EXPECT_EQ(DiagnosticLine(messages::kMoreNotes, {{"count", 3}}),
            "zarvo-convert: and 3 more notes");
  EXPECT_EQ(DiagnosticLine(""), "zarvo-convert: ");
}

// Into a buffer, as the out-of-memory report is made: the same line, cut to the room.
TEST(DiagnosticLineTest, IntoABufferCutToItsSize) {
  char room[64];
  EXPECT_EQ(DiagnosticLineInto(room, messages::kOutOfMemory),
            DiagnosticLine(messages::kOutOfMemory).substr(0, sizeof room));
  EXPECT_EQ(DiagnosticLineInto(std::span(room, 20), messages::kNotARegularFile, {{"path", "x"}}),
            "zarvo-convert: x: no");
  EXPECT_EQ(FillMessageInto(std::span(room, 9), "{a}.{b}", {{"a", 1234}, {"b", "abcdef"}}),
            "1234.abcd");
  EXPECT_EQ(FillMessageInto(std::span(room, 0), "{a}", {{"a", 1}}), "");
}

}  // namespace
}  // namespace zarvo
