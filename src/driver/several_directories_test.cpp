#include "driver/several_directories.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

// Each directory's run, in its child process, ends as its name says: with that status, or
// by SIGKILL, which no run catches.
int RunNamedStatus(const Request& request) {
  if (*request.directory == "killed") raise(SIGKILL);
  return std::stoi(*request.directory);
}

// --check writes nothing around the runs, and gives the worst of the statuses as diff
// and cmp count them: 2 for any other than 0 and 1, 1 above 0.
TEST(SeveralDirectoriesTest, CheckCombinesTheStatusesAsDiffDoes) {
  struct Case {
    std::vector<std::string> directories;
    int status;
  };
  const Case cases[] = {
      {{"0", "0"}, 0},    {{"0", "1"}, 1},   {{"1", "0", "0"}, 1}, {{"1", "2", "1"}, 2},
      {{"1", "106"}, 2},  {{"64", "1"}, 2},  {{"0", "killed"}, 2}, {{"2", "0"}, 2},
  };
  Request request;
  request.check = true;
  for (const Case& c : cases) {
    EXPECT_EQ(RunInEach(request, c.directories, RunNamedStatus), c.status)
        << ::testing::PrintToString(c.directories);
  }
}

}  // namespace
}  // namespace zarvo
