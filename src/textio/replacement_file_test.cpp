#include "textio/replacement_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/found_file.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using ::testing::ElementsAre;
using testing::ReadFile;

TEST(ReplacementFileTest, WritesExactlyTheBytesGiven) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  platform::FoundFile target;
  ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "out", &target), ENOENT);
  ReplacementFile file(platform::PosixFileSystem());
  ASSERT_EQ(file.CreateForWriting(target, "out"), 0);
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
  EXPECT_THAT(testing::ListFolder(), ElementsAre("out"));
}

TEST(ReplacementFileTest, UncommittedFileLeavesNothingBehind) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("out", "old");
  {
    platform::FoundFile target;
    ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "out", &target), 0);
    ReplacementFile file(platform::PosixFileSystem());
    ASSERT_EQ(file.CreateForWriting(target, "out"), 0);
    file.WriteText("new");
  }
  EXPECT_EQ(ReadFile("out"), "old");
  EXPECT_THAT(testing::ListFolder(), ElementsAre("out"));
}

// The console's failure comes at the end of the run, with no file of its own: its report
// says whether the run put a new file in place, as the run tells it.
TEST(ReplacementFileTest, ConsoleFailureTellsWhetherTheNewFileIsInPlace) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  EXPECT_EXIT(FatalIoError(EPIPE, IoSite::kConsole), ::testing::ExitedWithCode(EPIPE),
              "^Runtime error 032 at 0003:0001\\.\n"
              "zarvo-convert: could not write the transcript to standard output: Broken pipe; "
              "no configuration file was changed\n$");
  EXPECT_EXIT(FatalIoError(ENOSPC, IoSite::kConsole, {.config = "d/Zarvo.Cfg", .replaced = true}),
              ::testing::ExitedWithCode(ENOSPC),
              "\n.*standard output: No space left on device; the new 'd/Zarvo\\.Cfg' is in place\n$");
}

}  // namespace
}  // namespace zarvo
