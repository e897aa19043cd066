#include "driver/converter.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/faulty_file_system.h"
#include "platform/file_system.h"
#include "platform/scratch_directory.h"

namespace zarvo {
namespace {

// The reader opens the file again after the version check; when that open fails, the
// run reports it with the open's errno value and never saves.
TEST(CheckAndConvertTest, ReaderThatCannotOpenTheFileStopsTheConversion) {
  const std::string file = "1.02\r\nS\r\nB\r\n1\r\n2/3\r\n0\r\n";
  for (const std::string first_line : {"1.02", "2.00.04", "2.00.01"}) {
    testing::ScratchDirectory scratch;
    testing::WriteFile("Zarvo.Cfg", first_line + file.substr(4));
    platform::FaultyFileSystem faulty;
    faulty.Fail(platform::Call::kOpenAgain, EMFILE, /*skip=*/1);
    const platform::FileSystemOverride override(faulty);
    Configuration config;
    LoadDefaults(config);
    EXPECT_EQ(CheckAndConvert(config), EMFILE) << first_line;
    EXPECT_EQ(testing::ReadFile("Zarvo.Cfg"), first_line + file.substr(4));
    EXPECT_EQ(testing::ListNames(), std::vector<std::string>{"Zarvo.Cfg"});
  }
}

}  // namespace
}  // namespace zarvo
