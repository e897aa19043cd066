#include "textio/replacement_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/scratch_directory.h"

namespace zarvo {
namespace {

using ::testing::ElementsAre;
using testing::ReadFile;

TEST(ReplacementFileTest, WritesExactlyTheBytesGiven) {
  testing::ScratchDirectory scratch;
  platform::FoundFile target;
  ASSERT_EQ(platform::PosixFileSystem().FindFile("out", &target), ENOENT);
  ReplacementFile file;
  ASSERT_EQ(file.CreateForWriting(target), 0);
  file.WriteText("a,b");
  file.EndLine();
  for (long n : {0L, 255L, 65535L, -7L}) {
    file.WriteNumber(n);
    file.WriteText(" ");
  }
  file.EndLine();
  const std::string big(200000, 'z');  // more than the buffer holds
  file.WriteText(big);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(ReadFile("out"), "a,b\r\n0 255 65535 -7 \r\n" + big);
  EXPECT_THAT(testing::ListNames(), ElementsAre("out"));
}

TEST(ReplacementFileTest, UncommittedFileLeavesNothingBehind) {
  testing::ScratchDirectory scratch;
  testing::WriteFile("out", "old");
  {
    platform::FoundFile target;
    ASSERT_EQ(platform::PosixFileSystem().FindFile("out", &target), 0);
    ReplacementFile file;
    ASSERT_EQ(file.CreateForWriting(target), 0);
    file.WriteText("new");
  }
  EXPECT_EQ(ReadFile("out"), "old");
  EXPECT_THAT(testing::ListNames(), ElementsAre("out"));
}

}  // namespace
}  // namespace zarvo
