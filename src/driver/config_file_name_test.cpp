#include "driver/config_file_name.h"

#include <gtest/gtest.h>

#include "driver/conversions.h"
#include "platform/scratch_directory.h"

namespace zarvo {
namespace {

TEST(ConfigFileNameTest, PrefersTheExactNameThenTheFirstCaseVariantInByteOrder) {
  struct Case {
    std::vector<std::string> names;
    std::string chosen;
  };
  const Case cases[] = {
      {{}, "Zarvo.Cfg"},
      {{"other", "Zarvo.Cfg.bak"}, "Zarvo.Cfg"},
      {{"ZARVO.CFG", "zarvo.cfg", "Zarvo.Cfg"}, "Zarvo.Cfg"},
      {{"zarvo.cfg", "ZARVO.CFG"}, "ZARVO.CFG"},
      {{"zarvo.cfg", "zARVO.CFG"}, "zARVO.CFG"},
      {{"ZARVO.CFG "}, "Zarvo.Cfg"},
      {{"Zarvo.Cf"}, "Zarvo.Cfg"},
      {{"Z\xc3\x84RVO.CFG"}, "Zarvo.Cfg"},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseConfigFileName(c.names), c.chosen);
}

TEST(ConfigFileNameTest, FindsTheNameInTheCurrentDirectory) {
  testing::ScratchDirectory scratch;
  EXPECT_EQ(FindConfigFileName(), "Zarvo.Cfg");
  testing::WriteFile("zarvo.CFG", "");
  EXPECT_EQ(FindConfigFileName(), "zarvo.CFG");
  testing::WriteFile("Zarvo.Cfg", "");
  EXPECT_EQ(FindConfigFileName(), "Zarvo.Cfg");
}

}  // namespace
}  // namespace zarvo
