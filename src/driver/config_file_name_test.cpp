/*
 * Tests the choice of name twice: first the comparison alone, fed lists of names in a set order,
 * then the whole search on files in a scratch folder.
 */
#include "driver/config_file_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "driver/conversions.h"
#include "support/scratch_folder.h"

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
  for (const Case& c : cases) {
    std::string best;
    for (const std::string& name : c.names) {
      // A later variant must sort lower to replace the one held: zARVO.CFG displaces zarvo.cfg
      // because 'A' (0x41) comes before 'a' (0x61) at the second byte.
      if (IsBetterConfigFileName(name, best)) best = name;
    }
    // An empty best means that no name matched, where FindConfigFileName too falls back to
    // kConfigFileName.
    EXPECT_EQ(best.empty() ? std::string(kConfigFileName) : best, c.chosen);
  }
}

TEST(ConfigFileNameTest, FindsTheFileInTheCurrentFolder) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  const auto found_name = [] {
    RunRecord file(platform::PosixFileSystem(), {});
    const IoErrorCode error = FindConfigFile(file);
    return std::make_pair(error, file.name);
  };
  EXPECT_EQ(found_name(), std::make_pair(IoErrorCode{ENOENT}, std::string("Zarvo.Cfg")));
  testing::WriteFile("zarvo.CFG", "");
  EXPECT_EQ(found_name(), std::make_pair(IoErrorCode{0}, std::string("zarvo.CFG")));
  // The variant written above is still in the folder, so the exact name has to win over it.
  testing::WriteFile("Zarvo.Cfg", "");
  EXPECT_EQ(found_name(), std::make_pair(IoErrorCode{0}, std::string("Zarvo.Cfg")));
}

}  // namespace
}  // namespace zarvo
