// The driver's steps around the layouts' saver: the warnings of a save whose new file
// could not keep all of the old file's access. The layout itself is tested with the
// saver, in formats/.

#include "driver/conversion_steps.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

#include "support/faulty_file_system.h"
#include "support/format_test_support.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using platform::Call;
using testing::ReadFile;
using testing::WriteFile;

using testing::FreshConfiguration;
using testing::kOldContent;

class SaveConfigFileTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

// An attribute that the new file cannot be given is named on standard error, and the
// save goes on.
TEST_F(SaveConfigFileTest, AttributeThatCannotBeKeptIsNamed) {
  WriteFile("Zarvo.Cfg", kOldContent);
  if (setxattr("Zarvo.Cfg", "user.board", "7", 1, 0) != 0) {
    GTEST_SKIP() << "needs a file system with user extended attributes";
  }
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kCopyAttribute, EOPNOTSUPP);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(SaveConfigFile(testing::FoundConfigFile(faulty), FreshConfiguration()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zarvo-convert: Zarvo.Cfg: its extended attribute 'user.board' could not be kept: "
            "Operation not supported\n");
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), testing::FreshFile200());
}

// Where the backup is a copy (no hard links), an attribute the copy cannot be given is
// named too, by the backup's path.
TEST_F(SaveConfigFileTest, AttributeThatTheBackupCannotKeepIsNamed) {
  WriteFile("Zarvo.Cfg", kOldContent);
  if (setxattr("Zarvo.Cfg", "user.board", "7", 1, 0) != 0) {
    GTEST_SKIP() << "needs a file system with user extended attributes";
  }
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kLinkUnique, EPERM);
  faulty.Fail(Call::kCopyAttribute, EOPNOTSUPP);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(
      SaveConfigFile(testing::FoundConfigFile(faulty, {.backup = true}), FreshConfiguration()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zarvo-convert: Zarvo.Cfg: its extended attribute 'user.board' could not be kept: "
            "Operation not supported\n"
            "zarvo-convert: Zarvo.Cfg.bak: its extended attribute 'user.board' could not be "
            "kept: Operation not supported\n");
  EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOldContent);
}

}  // namespace
}  // namespace zarvo
