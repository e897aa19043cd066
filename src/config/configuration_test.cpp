/*
 * Pins down where BoundedText cuts a text and that it leaves the bytes alone, then what the two
 * steps that fill a Configuration set. SeedFreshFile works on top of LoadDefaults, so its test
 * runs them in that order.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

TEST(BoundedTextTest, KeepsTheFirstCharactersUpToItsCapacity) {
  struct Case {
    std::string text;
    std::size_t kept;
  };
  // Both sides of the limit: 50 characters stay whole, 60 lose their last ten.
  for (const Case& c : {Case{"", 0}, Case{"short", 5}, Case{std::string(50, 'p'), 50},
                        Case{std::string(60, 'p'), 50}}) {
    BoundedText<50> path(c.text);
    EXPECT_EQ(path.view(), std::string_view(c.text).substr(0, c.kept));
  }
  BoundedText<30> name(std::string(30, 'n') + "X");
  EXPECT_EQ(name.view(), std::string(30, 'n'));
}

TEST(BoundedTextTest, KeepsEveryByteUnchanged) {
  // The length is given because the text holds a NUL: without it the string would end after the
  // "a".
  const std::string bytes("a\0b\n\x1a\xff ", 7);
  EXPECT_EQ(BoundedText<10>(bytes).view(), bytes);
}

TEST(ConfigurationTest, DefaultsReplaceWhateverWasThere) {
  Configuration config;
  // Filled with other values first, so that a LoadDefaults that skips fields already set would
  // fail.
  config.Areas[17] = AreaSlot{"X:\\", "Old", 9};
  config.SysopName = "Someone";
  config.NumericSetting = 7;
  LoadDefaults(config);
  EXPECT_EQ(config.SysopName.view(), "Sysop");
  EXPECT_EQ(config.BbsName.view(), "Zarvo BBS");
  EXPECT_EQ(config.Address.view(), "0/0");
  EXPECT_EQ(config.SecondAddress.view(), "0/0");
  EXPECT_EQ(config.NumericSetting, 0);
  for (const AreaSlot& slot : config.Areas) {
    EXPECT_TRUE(slot.Path.empty() && slot.Name.empty() && slot.Kind == 0);
  }
}

TEST(ConfigurationTest, FreshFileSeedsOnlySlotZero) {
  Configuration config;
  LoadDefaults(config);
  SeedFreshFile(config);
  EXPECT_EQ(config.Areas[0].Kind, 3);
  EXPECT_EQ(config.Areas[0].Name.view(), "FidoNet Matrix");
  EXPECT_EQ(config.Areas[0].Path.view(), "C:\\Netmail\\");
  for (int n = 1; n < kAreaCount; ++n)
    EXPECT_TRUE(config.Areas[static_cast<std::size_t>(n)].Name.empty()) << n;
  EXPECT_EQ(config.SysopName.view(), "Sysop");
}

}  // namespace
}  // namespace zarvo
