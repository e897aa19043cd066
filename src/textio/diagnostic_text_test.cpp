#include "textio/diagnostic_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

TEST(EscapedTest, ShowsEachByteThatCouldMisleadAsItsCode) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Zarvo.Cfg", "Zarvo.Cfg"},
      {" ~/a b-c\"", " ~/a b-c\""},  // 32 and 126 are plain
      {std::string("a\0b", 3), "a\\x00b"},
      {"x\x1B[2J\x1B]0;owned\a", "x\\x1B[2J\\x1B]0;owned\\x07"},
      {"\x1F\x7F\t\n\r", "\\x1F\\x7F\\x09\\x0A\\x0D"},
      {"it's", "it\\x27s"},
      {"a\\b", "a\\x5Cb"},
      // Valid UTF-8 of two, three and four bytes, at the bounds of each.
      {"\xC2\xA0\xDF\xBF", "\xC2\xA0\xDF\xBF"},
      {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
       "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      // The C1 controls: U+009B is a CSI on some terminals.
      {"\xC2\x80 \xC2\x9B \xC2\x9F", "\\xC2\\x80 \\xC2\\x9B \\xC2\\x9F"},
      // Not UTF-8: a lone continuation, a lead without its continuation, overlong
      // forms, a surrogate, above U+10FFFF, bytes never used.
      {"\x80", "\\x80"},
      {"a\xC3", "a\\xC3"},
      {"\xC3(", "\\xC3("},
      {"\xE2\x82", "\\xE2\\x82"},
      {"\xC0\xAF\xC1\xBF", "\\xC0\\xAF\\xC1\\xBF"},
      {"\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xF5\x80\x80\x80\xFE\xFF", "\\xF5\\x80\\x80\\x80\\xFE\\xFF"},
      {"\xE2\x82\xAC\xE2\x82", "\xE2\x82\xAC\\xE2\\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Escaped(c.text), c.shown) << c.shown;
    EXPECT_EQ(Quoted(c.text), "'" + c.shown + "'") << c.shown;
  }
  // A text that ends inside a sequence whose next byte lies past its end.
  EXPECT_EQ(Escaped(std::string_view("\xE2\x82\xAC", 2)), "\\xE2\\x82");
}

TEST(PathInTest, JoinsTheFolderAsTheUserGaveIt) {
  EXPECT_EQ(PathIn("", "Zarvo.Cfg"), "Zarvo.Cfg");
  EXPECT_EQ(PathIn("d", "Zarvo.Cfg"), "d/Zarvo.Cfg");
  EXPECT_EQ(PathIn("/srv/bbs/", "Zarvo.Cfg"), "/srv/bbs/Zarvo.Cfg");
  EXPECT_EQ(PathIn("/", "Zarvo.Cfg"), "/Zarvo.Cfg");
}

}  // namespace
}  // namespace zarvo
