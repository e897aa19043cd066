#include "driver/several_directories.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "messages.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

// Each directory's run ends with the status its name gives, and finds its file current.
RunEnd RunNamedStatus(const Request& request, const StartingDirectory&, platform::LineEndLeft) {
  return {.status = std::stoi(*request.directory), .ending = RunEnding::kCurrent};
}

// What `RunInEach` writes on standard output, with the statuses the directories' names
// give; `*status` gets the run's.
std::string StdoutOfRunInEach(const Request& request, const std::vector<std::string>& directories,
                              int* status) {
  const testing::ScratchFolder folder;
  const std::string path = folder / "stdout";
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  close(file);
  *status = RunInEach(platform::PosixFileSystem(), request, directories, RunNamedStatus);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return testing::ReadFile(path);
}

// The banner once, then a header and an empty line around each directory's lines (none
// here), and the closing line, where a run whose status is not 0 failed; with --check
// none of them, as the transcript goes nowhere then.
TEST(SeveralDirectoriesTest, FrameAroundTheRuns) {
  int status = -1;
  EXPECT_EQ(StdoutOfRunInEach({}, {"0", "2", "1"}, &status),
            "\n" + std::string(messages::kTitle) + "\n" + std::string(messages::kNotice) +
                "\n\n==> 0 <==\n\n==> 2 <==\n\n==> 1 <==\n\n"
                "3 directories: 1 already in the 2.00 layout, 2 failed ('2', '1')\n");
  EXPECT_EQ(status, 2);
  Request check;
  check.check = true;
  EXPECT_EQ(StdoutOfRunInEach(check, {"0", "1"}, &status), "");
  EXPECT_EQ(status, 1);
}

// --check gives the worst of the statuses as diff and cmp count them: 2 for any other
// than 0 and 1, 1 above 0.
TEST(SeveralDirectoriesTest, CheckCombinesTheStatusesAsDiffDoes) {
  struct Case {
    std::vector<std::string> directories;
    int status;
  };
  const Case cases[] = {
      {{"0", "0"}, 0},   {{"0", "1"}, 1},  {{"1", "0", "0"}, 1}, {{"1", "2", "1"}, 2},
      {{"1", "106"}, 2}, {{"64", "1"}, 2}, {{"2", "0"}, 2},
  };
  Request request;
  request.check = true;
  for (const Case& c : cases) {
    EXPECT_EQ(RunInEach(platform::PosixFileSystem(), request, c.directories, RunNamedStatus),
              c.status)
        << ::testing::PrintToString(c.directories);
  }
}

}  // namespace
}  // namespace zarvo
