/*
 * Checks the reader of the comma-separated layouts in two steps: first the split of one area line
 * into a number and a slot, then whole files, which pass through reader and saver and are compared
 * with the expected 2.00 file. Expected tables list just the slots a file fills; the others stay
 * at their defaults. A malformed setting is read without the saver, so that the failure itself can
 * be examined and the input file compared afterwards.
 */
#include "formats/comma_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/conversions.h"
#include "support/format_test_support.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using ::testing::ExitedWithCode;
using testing::File200;
using testing::ReadFile;
using testing::WriteFile;

TEST(SplitAreaLineTest, SplitsAtTheFirstThreeCommas) {
  struct Case {
    std::string line;
    int number;
    int kind;
    std::string name;
    std::string path;
  };
  // A piece counts only if a comma follows it, and what is left goes to the path: "7,2,Local" has
  // two commas, so Local is the path and the name stays empty. The number keeps its low 16 bits,
  // signed (40000 - 65536 = -25536), and the kind its low 8 bits (300 - 256 = 44). The split does
  // not check the number against the slots: 300 comes back as it is.
  const Case cases[] = {
      {"0,3,FidoNet Matrix,C:\\Netmail\\", 0, 3, "FidoNet Matrix", "C:\\Netmail\\"},
      {"12,1,Local, fast,D:\\Msg\\", 12, 1, "Local", " fast,D:\\Msg\\"},
      {"7,2,Local", 7, 2, "", "Local"},
      {"7", 0, 0, "", "7"},
      {"x,1,A,B", 0, 1, "A", "B"},
      {"5,300,A,B", 5, 44, "A", "B"},
      {"5,-1,A,B", 5, 255, "A", "B"},
      {"9,,,", 9, 0, "", ""},
      {" 9,1,A,B", 9, 1, "A", "B"},
      {"9 ,1,A,B", 0, 1, "A", "B"},  // a trailing blank spoils the number
      {"300,1,A,B", 300, 1, "A", "B"},
      {"40000,1,A,B", -25536, 1, "A", "B"},
      {"3,1," + std::string(40, 'n') + "," + std::string(60, 'p'), 3, 1, std::string(30, 'n'),
       std::string(50, 'p')},
  };
  for (const Case& c : cases) {
    const AreaLine area = SplitAreaLine(c.line);
    EXPECT_EQ(area.number, c.number) << c.line;
    EXPECT_EQ(area.slot.Kind, c.kind) << c.line;
    EXPECT_EQ(area.slot.Name.view(), c.name) << c.line;
    EXPECT_EQ(area.slot.Path.view(), c.path) << c.line;
  }
}

class ReadCommaFormatTest : public ::testing::Test {
 protected:
  // Reads `file` as Zarvo.Cfg in the given layout and saves it; gives the saved file.
  std::string Convert(const std::string& file, HasSecondAddress second) {
    // The layout flag is bound here because the shared helper calls its reader with three
    // arguments.
    return testing::Convert(file, [second](LineReader& read, Configuration& config,
                                           LossList& losses) {
      return ReadCommaFormat(read, config, losses, second);
    });
  }

  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

// The comma in "Local, fast" survives: the split ends the name at Local and leaves " fast,D:\Msg\"
// as the path, and the comma the saver puts between name and path restores the same bytes.
TEST_F(ReadCommaFormatTest, FileAsTheSaverWritesItKeepsEveryLineButTheFirst) {
  const std::map<int, std::string> areas = {
      {0, "3,FidoNet Matrix,C:\\Netmail\\"},
      {1, "7,Local, fast,D:\\Msg\\"},
      {254, "255,,"},
      {255, "1," + std::string(30, 'n') + "," + std::string(50, 'p')}};
  const testing::Header200 header{"Jo Sysop", "The Board", "2:280/1", "2:280/2", "65535"};
  EXPECT_EQ(Convert(File200(header, areas, "2.00.04"), HasSecondAddress::kYes),
            File200(header, areas));
}

// Without a second address the fifth line is already the setting, 42; the saved 0/0 comes from the
// defaults.
TEST_F(ReadCommaFormatTest, FormatWithoutSecondAddressKeepsItsDefault) {
  const std::string file =
      "2.00.07\r\nJo\r\nBoard\r\n1/1\r\n42\r\n0,3,Net,C:\\\r\n255,1,Last,L\r\n";
  EXPECT_EQ(Convert(file, HasSecondAddress::kNo),
            File200({"Jo", "Board", "1/1", "0/0", "42"}, {{0, "3,Net,C:\\"}, {255, "1,Last,L"}}));
}

TEST_F(ReadCommaFormatTest, AreaLinesGoToTheSlotsTheyName) {
  struct Case {
    const char* what;
    std::string areas;  // the lines after the header
    std::map<int, std::string> slots;
  };
  // 65791 - 65536 = 255 ends the areas, but 511 fits in 16 bits unchanged and does not, though its
  // low byte is 255 too: the 16-bit number decides. Byte 26 leaves "2,2,B", whose two commas make
  // B the path.
  const Case cases[] = {
      {"out of order and repeated",
       "9,1,A,a\r\n3,2,B,b\r\n9,4,C,c\r\n255,0,,\r\n",
       {{3, "2,B,b"}, {9, "4,C,c"}}},
      {"nothing after slot 255 is read", "255,5,L,l\r\n1,1,X,x\r\n", {{255, "5,L,l"}}},
      {"65791 names slot 255 once cut to 16 bits, and ends the areas too",
       "65791,5,L,l\r\n1,1,X,x\r\n",
       {{255, "5,L,l"}}},
      {"511 names no slot and does not end the areas", "511,5,L,l\r\n1,1,X,x\r\n", {{1, "1,X,x"}}},
      {"cut off before slot 255", "1,1,A,a\r\n2,2,B,b", {{1, "1,A,a"}, {2, "2,B,b"}}},
      {"blank lines name no slot", "0,3,N,n\r\n\r\n  \r\n\t\r\n\r\n", {{0, "3,N,n"}}},
      {"numbers outside 0 to 255 name no slot", "-1,1,A,a\r\n300,1,B,b\r\n40000,1,C,c\r\n", {}},
      {"a line without a comma names slot 0", "0,3,N,n\r\n7\r\n", {{0, "0,,7"}}},
      {"byte 26 ends the data",
       "1,1,A,a\r\n2,2,B\x1a,b\r\n3,3,C,c\r\n",
       {{1, "1,A,a"}, {2, "2,,B"}}},
      {"a line longer than 255 is cut",
       "4,1,N," + std::string(1 << 20, 'p') + "\r\n5,1,M,m\r\n",
       {{4, "1,N," + std::string(50, 'p')}, {5, "1,M,m"}}},
  };
  for (const Case& c : cases) {
    const std::string head = "2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n7\r\n";
    EXPECT_EQ(Convert(head + c.areas, HasSecondAddress::kYes),
              File200({"S", "B", "A", "A2", "7"}, c.slots))
        << c.what;
  }
}

// A blank ends the number's token, so "1200 baud" gives 1200, while 12x is one token and stops the
// reading.
TEST_F(ReadCommaFormatTest, NumericSettingPassesOverBlankLinesAndMustBeANumber) {
  EXPECT_EQ(Convert("2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n\r\n  $FF\r\n", HasSecondAddress::kYes),
            File200({"S", "B", "A", "A2", "255"}, {}));
  // The rest of the setting's line is dropped: read as an area line it would fill slot 0.
  EXPECT_EQ(Convert("2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n1200 baud\r\n", HasSecondAddress::kYes),
            File200({"S", "B", "A", "A2", "1200"}, {}));
  const std::string malformed = "2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n12x\r\n0,3,N,n\r\n";
  WriteFile("Zarvo.Cfg", malformed);
  Configuration config;
  LoadDefaults(config);
  const Failure failure = testing::ReadConfigFile(
      [](LineReader& read, Configuration& c, LossList& losses) {
        return ReadCommaFormat(read, c, losses, HasSecondAddress::kYes);
      },
      config);
  EXPECT_EQ(failure.kind, FailureKind::kMalformedNumber);
  EXPECT_EQ(failure.line, 6);
  EXPECT_EQ(failure.token, "12x");
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), malformed);
}

}  // namespace
}  // namespace zarvo
