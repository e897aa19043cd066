#include "driver/layouts.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

// Each layout's version picks it, as the checks go in order; one more byte after it
// still does for a layout told by how the line begins, and not for one that must match
// exactly.
TEST(LayoutsTest, EachVersionPicksItsLayout) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.version);
    EXPECT_EQ(LayoutOf(layout.version), &layout);
    const std::string longer = std::string(layout.version) + "7";
    EXPECT_EQ(LayoutOf(longer) == &layout, layout.match == VersionMatch::kPrefix);
  }
  EXPECT_EQ(LayoutOf(""), nullptr);
}

// Only a first line of exactly "2.00" is the layout that the saver writes.
TEST(LayoutsTest, OnlyExactly200IsTheLayoutWritten) {
  for (const char* version : {"2.00", "2.00.04", "2.00.01", "1.02"}) {
    EXPECT_EQ(IsTheLayoutWritten(*LayoutOf(version)), std::string(version) == "2.00") << version;
  }
}

// --help names the layouts read, oldest first.
TEST(LayoutsTest, HelpNamesThemOldestFirst) {
  EXPECT_EQ(LayoutNames(), "1.02, 2.00.0x or 2.00.04");
}

}  // namespace
}  // namespace zarvo
