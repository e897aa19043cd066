/*
 * Checks the reader of the layout with one value per line by sending whole files through it and
 * the saver and comparing the result with the expected 2.00 file. Hand-written cases cover the
 * joined address, blank lines, cut values and dropped groups; a long generated file then repeats
 * much of this at many buffer positions. Malformed numbers are read without the saver, so that the
 * failure's line and token can be compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "driver/conversions.h"
#include "support/format_test_support.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using ::testing::ExitedWithCode;
using testing::File200;
using testing::ReadFile;
using testing::WriteFile;

class ReadFormat102Test : public ::testing::Test {
 protected:
  // Reads `file` as a 1.02 Zarvo.Cfg and saves it; gives the saved file.
  static std::string Convert(const std::string& file) {
    return testing::Convert(file, ReadFormat102);
  }

  // GoogleTest builds the fixture anew for each test, so a test starts with a folder of its own;
  // the cases inside one test share it.
  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

TEST_F(ReadFormat102Test, WholeFiles) {
  struct Case {
    const char* what;
    std::string file;
    testing::Header200 header;
    std::map<int, std::string> slots;
  };
  const std::string head = "1.02\r\nJo\r\nBoard\r\n2\r\n280/1\r\n25\r\n";
  const testing::Header200 jo{"Jo", "Board", "2:280/1", "0/0", "25"};
  // Blank lines are passed over before a number but count as text where a name or path is due: in
  // the shifted group the blank line is the name, N the path, and 8 starts the next group. A group
  // for slot 300 must still use up its four lines, or its name would be read as a number. The
  // literal is split after \x1a because a hex escape would take the digit 2 into itself.
  const Case cases[] = {
      {"zone joined to the address",
       head + "0\r\n3\r\nNet\r\nC:\\Net\\\r\n",
       jo,
       {{0, "3,Net,C:\\Net\\"}}},
      {"empty zone",
       "1.02\r\nJo\r\nBoard\r\n\r\n280/1\r\n0\r\n",
       {"Jo", "Board", ":280/1", "0/0", "0"},
       {}},
      {"groups in any order, the later one for a slot wins",
       head + "9\r\n1\r\nA\r\na\r\n3\r\n2\r\nB\r\nb\r\n9\r\n4\r\nC\r\nc\r\n",
       jo,
       {{3, "2,B,b"}, {9, "4,C,c"}}},
      {"kind keeps its low 8 bits",
       head + "5\r\n300\r\nLocal\r\nD:\\Msg\\\r\n",
       jo,
       {{5, "44,Local,D:\\Msg\\"}}},
      {"blank lines in front of the number lines",
       head + "\r\n\r\n5\r\n\r\n  \r\n6\r\nN\r\nP\r\n",
       jo,
       {{5, "6,N,P"}}},
      {"a blank name line shifts the rest of the group",
       head + "5\r\n6\r\n\r\nN\r\n8\r\n1\r\nX\r\n",
       jo,
       {{5, "6,,N"}, {8, "1,X,"}}},
      {"a name longer than 30 and a path longer than 50",
       head + "1\r\n1\r\n" + std::string(40, 'n') + "\r\n" + std::string(60, 'p') +
           "\r\n2\r\n2\r\nB\r\nb\r\n",
       jo,
       {{1, "1," + std::string(30, 'n') + "," + std::string(50, 'p')}, {2, "2,B,b"}}},
      {"no final line end", head + "1\r\n1\r\nA\r\na", jo, {{1, "1,A,a"}}},
      {"byte 26 after the last group",
       head + "1\r\n1\r\nA\r\na\r\n\x1a"
              "2\r\n2\r\n",
       jo,
       {{1, "1,A,a"}}},
      {"trailing blank lines do not wipe slot 0",
       head + "0\r\n3\r\nNet\r\nC:\\\r\n\r\n\r\n  \r\n",
       jo,
       {{0, "3,Net,C:\\"}}},
      {"a group for no slot is read whole and dropped",
       head + "300\r\n1\r\nA\r\na\r\n-1\r\n1\r\nB\r\nb\r\n4\r\n4\r\nD\r\nd\r\n",
       jo,
       {{4, "4,D,d"}}},
      {"number lines with a sign, in hexadecimal, or with text after the number",
       head + "+7\r\n$A\r\nA\r\na\r\n65541\r\n2 two\r\nB\r\nb\r\n",
       jo,
       {{7, "10,A,a"}, {5, "2,B,b"}}},  // 65541 keeps its low 16 bits: 5
      {"lone CR line ends", "1.02\rJo\rBoard\r2\r280/1\r25\r1\r1\rA\ra\r", jo, {{1, "1,A,a"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.file), File200(c.header, c.slots)) << c.what;
}

// Many groups over several buffers, most of them plain and some in forms that only the
// line-by-line reading takes, so that both kinds of group meet the buffer's edges.
TEST_F(ReadFormat102Test, ManyGroupsAcrossBufferEdges) {
  // The seed is fixed and the standard defines this engine's sequence, so a failure comes back
  // with the same groups on each run.
  std::mt19937 random(102);
  const auto letters = [&random](std::size_t length) {
    std::string text(length, ' ');
    for (char& letter : text) letter = static_cast<char>('a' + random() % 26);
    return text;
  };
  std::string file = "1.02\r\nJo\r\nBoard\r\n2\r\n280/1\r\n25\r\n";
  std::map<int, std::string> slots;
  for (int group = 0; group < 20'000; ++group) {
    // Numbers 256 to 299 name no slot, so some groups must be dropped whole without disturbing the
    // one after them.
    const auto number = static_cast<int>(random() % 300);
    const auto kind = static_cast<int>(random() % 256);
    // Lengths run from 0 to 39 here and from 0 to 59 for the path, so both empty texts and texts
    // over the limits of 30 and 50 occur.
    const std::string name = letters(random() % 40);
    const std::string path = letters(random() % 60);
    // A lone CR is never followed by an LF here, since the next character is a digit, a sign, a
    // blank, a letter or another CR; it cannot turn into a CR LF by accident.
    const std::string end = random() % 3 == 0 ? "\r" : "\r\n";
    std::string number_line = std::to_string(number);
    const auto form = random() % 8;  // now and then one only the line-by-line reading takes
    if (form == 0) number_line = " " + number_line;
    if (form == 1) number_line = "+" + number_line;
    if (form == 2) file += end;  // a blank line in front
    file += number_line + end + std::to_string(kind) + end + name + end + path + end;
    // Assigning to the map replaces an earlier group for the same slot, which is also the rule the
    // reader must follow.
    if (number < 256) {
      slots[number] = std::to_string(kind) + "," + name.substr(0, 30) + "," + path.substr(0, 50);
    }
  }
  // Guards the test itself: a much shorter file could pass without meeting many buffer edges.
  ASSERT_GT(file.size(), 600'000u);
  EXPECT_EQ(Convert(file), File200({"Jo", "Board", "2:280/1", "0/0", "25"}, slots));
}

TEST_F(ReadFormat102Test, NumericSettingIsZeroWhenItIsNoNumber) {
  // A setting that is no number becomes 0 and the reading goes on, unlike a slot number or kind.
  // The line is taken whole, so an empty one is not passed over and a trailing blank spoils the
  // number. For 12345678901 the first ten characters give 1234567890, whose low 16 bits are 722
  // (1234567890 - 18838 * 65536).
  const std::pair<std::string, std::string> cases[] = {
      {"25", "25"},       {"abc", "0"},           {"", "0"},
      {"25 ", "0"},       {" 25", "25"},          {"-1", "65535"},
      {"$FFFF", "65535"}, {"12345678901", "722"},  // the line is read as its first 10 characters
  };
  for (const auto& [line, saved] : cases) {
    EXPECT_EQ(Convert("1.02\r\nS\r\nB\r\n1\r\n2/3\r\n" + line + "\r\n"),
              File200({"S", "B", "1:2/3", "0/0", saved}, {}))
        << '"' << line << '"';
  }
}

// A malformed slot number or kind stops the reading: the reader hands back the failure
// with its line and token, for the driver to report, and the file is left as it was.
TEST_F(ReadFormat102Test, MalformedSlotNumberOrKindStopsTheReadingWithItsLineAndToken) {
  struct Case {
    std::string groups;
    long line;
    std::string token;
  };
  const Case cases[] = {
      {"x\r\n1\r\nA\r\na\r\n", 7, "x"},
      {"1\r\nx\r\nA\r\na\r\n", 8, "x"},
      {"\r\n \r\n\r\n  1\r\n  $1\x7f\r\nA\r\na\r\n", 11, "$1\x7f"},
  };
  for (const Case& c : cases) {
    const std::string file = "1.02\r\nS\r\nB\r\n1\r\n2/3\r\n0\r\n" + c.groups;
    WriteFile("Zarvo.Cfg", file);
    Configuration config;
    LoadDefaults(config);
    const Failure failure = testing::ReadConfigFile(ReadFormat102, config);
    EXPECT_EQ(failure.kind, FailureKind::kMalformedNumber) << c.line;
    EXPECT_EQ(failure.site, IoSite::kReadNumber) << c.line;
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.token, c.token) << c.line;
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), file);
  }
}

}  // namespace
}  // namespace zarvo
