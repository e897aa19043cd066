// The saver's own tests: the 2.00 layout, byte for byte, and the notes of a save. How
// the file is replaced is tested with the replacement, in textio/.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

#include "driver/conversions.h"
#include "support/faulty_file_system.h"
#include "support/format_test_support.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using platform::Call;
using ::testing::ElementsAre;
using testing::ListFolder;
using testing::ReadFile;
using testing::WriteFile;

using testing::FreshConfiguration;
using testing::kOldContent;

class SaveFormat200Test : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

// Six header lines and one line for each of the 256 slots make the 262.
TEST_F(SaveFormat200Test, FreshFileIsExactlyTheTwoHundredSixtyTwoLines) {
  ASSERT_EQ(testing::SaveConfigFile(FreshConfiguration()), 0);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), testing::FreshFile200());
  // Nothing else may be left in the folder, such as a temporary file from the replacement.
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg"));
}

TEST_F(SaveFormat200Test, WritesValuesAtTheirLimitsAndTextsAsStored) {
  Configuration config;
  LoadDefaults(config);
  config.SysopName = std::string(255, 's');
  config.BbsName = "";
  config.Address = "2:280/1";
  // This comma is expected unchanged: only an area's name has its commas replaced, because the
  // header gives each text a line of its own.
  config.SecondAddress = "a,b";
  config.NumericSetting = 65535;
  // The initializers go path, name, kind, the reverse of the order in the file, where slot 7
  // becomes "200,Local; fast,D:\Msg\". Swapping path and name would still compile.
  config.Areas[0] = {"", "", 255};
  config.Areas[7] = {"D:\\Msg\\", "Local, fast", 200};
  config.Areas[255] = {std::string(50, 'p'), std::string(30, 'n'), 1};
  ASSERT_EQ(testing::SaveConfigFile(config), 0);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"),
            testing::File200({std::string(255, 's'), "", "2:280/1", "a,b", "65535"},
                             {{0, "255,,"},
                              {7, "200,Local; fast,D:\\Msg\\"},
                              {255, "1," + std::string(30, 'n') + "," + std::string(50, 'p')}}));
}

// The second save meets an existing file where the first found none, so this also covers replacing
// a file with identical content.
TEST_F(SaveFormat200Test, SavingTwiceGivesTheSameBytes) {
  Configuration config = FreshConfiguration();
  config.Areas[9] = {"x", "y", 4};
  ASSERT_EQ(testing::SaveConfigFile(config), 0);
  const std::string first = ReadFile("Zarvo.Cfg");
  ASSERT_EQ(testing::SaveConfigFile(config), 0);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), first);
}

}  // namespace
}  // namespace zarvo
