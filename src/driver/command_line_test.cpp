#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvo {
namespace {

TEST(CommandLineTest, TellsTheActions) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    std::string directory;
  };
  const Case cases[] = {
      {{}, Action::kRun, ""},
      {{"board"}, Action::kRun, "board"},
      {{"/srv/bbs dir"}, Action::kRun, "/srv/bbs dir"},
      {{"-h"}, Action::kHelp, ""},
      {{"--help"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"-x"}, Action::kUsageError, ""},
      {{"-"}, Action::kUsageError, ""},
      {{"--"}, Action::kUsageError, ""},
      {{"--versions"}, Action::kUsageError, ""},
      {{"a", "b"}, Action::kUsageError, ""},
      {{"--help", "x"}, Action::kUsageError, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"zarvo-convert"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action) << argv.size();
    EXPECT_EQ(line.directory, c.directory);
  }
}

}  // namespace
}  // namespace zarvo
