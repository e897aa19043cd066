#include "driver/converter.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/faulty_file_system.h"
#include "platform/file_system.h"
#include "support/format_test_support.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

// The reader reads the file again after the version check; when its first read fails,
// the run reports it with that errno value and never saves.
TEST(CheckAndConvertTest, ReaderThatCannotReadTheFileStopsTheConversion) {
  const std::string file = "1.02\r\nS\r\nB\r\n1\r\n2/3\r\n0\r\n";
  for (const std::string first_line : {"1.02", "2.00.04", "2.00.01"}) {
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    testing::WriteFile("Zarvo.Cfg", first_line + file.substr(4));
    platform::FaultyFileSystem faulty;
    faulty.Fail(platform::Call::kRead, EIO, /*skip=*/1);
    RunRecord run(faulty, {});
    Configuration config;
    LoadDefaults(config);
    EXPECT_EQ(CheckAndConvert(run, config), EIO) << first_line;
    EXPECT_EQ(testing::ReadFile("Zarvo.Cfg"), first_line + file.substr(4));
    EXPECT_EQ(testing::ListFolder(), std::vector<std::string>{"Zarvo.Cfg"});
  }
}

// Another account that can write the board folder changes it while the run reads the
// file. Whatever it does, the run replaces nothing but the file it read, unchanged, and
// otherwise says so with status 75; no file outside the folder is touched. A link that
// comes after the last check is replaced itself, never the file it leads to.
const char kOutside[] = "../outside";  // a file of root's, say, beside the board folder
const std::string kOutsideContent = "root2::0:0::/root:/bin/sh\n";
const std::string k20004 = "2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n0\r\n255,0,,\r\n";
const std::string k102 = "1.02\r\nS\r\nB\r\n1\r\n2/3\r\n0\r\n";

void SwapInALinkToTheOutside() {
  ASSERT_EQ(symlink(kOutside, "link"), 0);
  rename("link", "Zarvo.Cfg");
}
void SwapInA102File() {
  testing::WriteFile("other", k102);
  rename("other", "Zarvo.Cfg");
}
// Another byte in place of the operator's first one, at the same size, with a
// modification time in the same second as before: only its nanoseconds tell.
void EditWithinTheSameSecond() {
  const struct stat before = testing::StatusOf("Zarvo.Cfg");
  testing::WriteFile("Zarvo.Cfg", "2.00.04\r\nT" + k20004.substr(10));
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_nsec = (before.st_mtim.tv_nsec + 1) % 1'000'000'000;
  ASSERT_EQ(utimensat(AT_FDCWD, "Zarvo.Cfg", times, 0), 0);
}
void AppendALine() {
  const std::string content = testing::ReadFile("Zarvo.Cfg");
  if (!content.ends_with("more\r\n")) testing::WriteFile("Zarvo.Cfg", content + "more\r\n");
}

// What standard error got while `run` ran.
std::string StandardErrorOf(const std::function<void()>& run) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  std::FILE* capture = std::tmpfile();
  dup2(fileno(capture), STDERR_FILENO);
  run();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(capture);
  std::string text;
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

// A file written while the version check or a reader reads it is reported as changed
// while it was read, with status 75, and nothing is saved; a check says so in its line,
// with status 2.
TEST(CheckAndConvertTest, FileWrittenDuringAReadIsReportedAsChanged) {
  for (const bool check : {false, true}) {
    for (const int reads_before : {0, 1}) {  // the version check's, then the reader's
      testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
      testing::WriteFile("Zarvo.Cfg", k102);
      platform::FaultyFileSystem faulty;
      faulty.Before(platform::Call::kRead, AppendALine, reads_before);
      RunRecord run(faulty, {.check = check});
      Configuration config;
      LoadDefaults(config);
      int status = -1;
      ::testing::internal::CaptureStdout();
      const std::string err = StandardErrorOf([&] { status = CheckAndConvert(run, config); });
      const std::string out = ::testing::internal::GetCapturedStdout();
      const std::string what = std::to_string(reads_before) + (check ? ", --check" : "");
      EXPECT_EQ(status, check ? 2 : kFileChanged) << what;
      EXPECT_EQ(err, "zarvo-convert: Zarvo.Cfg: the file changed while it was read\n") << what;
      if (check) {
        EXPECT_EQ(out, "Zarvo.Cfg: changed while it was looked at; a run could not convert it\n")
            << what;
      } else {
        EXPECT_THAT(out, ::testing::EndsWith("ERROR: Can't read the configuration file.\n"));
      }
      EXPECT_EQ(testing::ReadFile("Zarvo.Cfg"), k102 + "more\r\n");
      EXPECT_EQ(testing::ListFolder(), std::vector<std::string>{"Zarvo.Cfg"});
    }
  }
}

TEST(CheckAndConvertTest, FolderChangedDuringTheRunIsNeverReplaced) {
  struct Case {
    const char* what;
    platform::Call call;
    int skip;  // calls let through before the change
    void (*change)();
    int status;
    std::string left;  // what Zarvo.Cfg then holds
    bool backup;       // run with -b, over an older backup, which must stay unless replaced
  };
  const std::string converted = testing::File200({"S", "B", "A", "A2", "0"}, {});
  const Case cases[] = {
      {"a link swapped in during the read", platform::Call::kRead, 1, SwapInALinkToTheOutside,
       kFileChanged, kOutsideContent, false},
      {"a 1.02 file swapped in before the reader", platform::Call::kRead, 1, SwapInA102File,
       kFileChanged, k102, false},
      {"a line added during the read", platform::Call::kRead, 1, AppendALine, kFileChanged,
       k20004 + "more\r\n", false},
      {"a same-size edit within the same second", platform::Call::kRead, 1, EditWithinTheSameSecond,
       kFileChanged, "2.00.04\r\nT" + k20004.substr(10), false},
      {"a line added as the backup is made", platform::Call::kLinkUnique, 0, AppendALine,
       kFileChanged, k20004 + "more\r\n", true},
      {"a link swapped in as the rename starts", platform::Call::kRename, 0,
       SwapInALinkToTheOutside, 0, converted, false},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder top{testing::ScratchFolder::kEnter};
    ASSERT_EQ(mkdir("board", 0755), 0);
    testing::WriteFile("outside", kOutsideContent);
    ASSERT_EQ(chdir("board"), 0);
    testing::WriteFile("Zarvo.Cfg", k20004);
    if (c.backup) testing::WriteFile("Zarvo.Cfg.bak", "older backup");
    platform::FaultyFileSystem faulty;
    faulty.Before(c.call, c.change, c.skip);
    RunRecord run(faulty, {.backup = c.backup, .read_buffer_size = 8});
    Configuration config;
    LoadDefaults(config);
    EXPECT_EQ(CheckAndConvert(run, config), c.status) << c.what;
    EXPECT_EQ(testing::ReadFile("Zarvo.Cfg"), c.left) << c.what;
    EXPECT_EQ(testing::ReadFile(kOutside), kOutsideContent) << c.what;
    if (c.backup) {
      EXPECT_EQ(testing::ReadFile("Zarvo.Cfg.bak"), "older backup") << c.what;
      EXPECT_EQ(testing::ListFolder(), (std::vector<std::string>{"Zarvo.Cfg", "Zarvo.Cfg.bak"}));
    } else {
      EXPECT_EQ(testing::ListFolder(), std::vector<std::string>{"Zarvo.Cfg"}) << c.what;
    }
    ASSERT_EQ(chdir(".."), 0);
  }
}

// A new file that would not carry the old file's SELinux label could be readable where
// the old one was not: nothing is replaced, status 1.
TEST(CheckAndConvertTest, LabelThatCannotBeKeptReplacesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set a SELinux label";
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  const std::string file = "1.02\r\nS\r\nB\r\n1\r\n2/3\r\n0\r\n";
  testing::WriteFile("Zarvo.Cfg", file);
  if (setxattr("Zarvo.Cfg", "security.selinux", "board_t", 7, 0) != 0) {
    GTEST_SKIP() << "this file system takes no SELinux label";
  }
  platform::FaultyFileSystem faulty;
  faulty.Fail(platform::Call::kCopyAttribute, EOPNOTSUPP);
  RunRecord run(faulty, {});
  Configuration config;
  LoadDefaults(config);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CheckAndConvert(run, config), EPERM);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zarvo-convert: Zarvo.Cfg: its SELinux label could not be kept, so nothing was "
            "replaced: Operation not supported\n");
  EXPECT_EQ(testing::ReadFile("Zarvo.Cfg"), file);
  EXPECT_EQ(testing::ListFolder(), std::vector<std::string>{"Zarvo.Cfg"});
}

// A second -b run on the same board, on a file system without hard links, started and
// ended while the first is right before its rename, its backup swapped in: the second
// makes nothing and ends with 75; the first then ends as it would alone.
struct SecondRun {
  int status = -1;
  std::string err;
};
SecondRun second_run;  // what RunASecondTime saw, for the test to look at

void RunASecondTime() {
  platform::FaultyFileSystem no_links;
  no_links.Fail(platform::Call::kLinkUnique, EPERM);
  RunRecord run(no_links, {.backup = true});
  Configuration config;
  LoadDefaults(config);
  // Standard output is the first run's capture's.
  second_run.err = StandardErrorOf([&] { second_run.status = CheckAndConvert(run, config); });
}

TEST(CheckAndConvertTest, SecondRunOnTheBoardWaitsItsTurn) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("Zarvo.Cfg", k102);
  testing::WriteFile("Zarvo.Cfg.bak", "OLDER\r\n");
  platform::FaultyFileSystem no_links;
  no_links.Fail(platform::Call::kLinkUnique, EPERM);
  no_links.Before(platform::Call::kRename, RunASecondTime);
  RunRecord run(no_links, {.backup = true});
  Configuration config;
  LoadDefaults(config);
  ::testing::internal::CaptureStdout();
  const std::string err = StandardErrorOf([&] { EXPECT_EQ(CheckAndConvert(run, config), 0); });
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_EQ(second_run.status, kFileChanged);
  EXPECT_EQ(second_run.err,
            "zarvo-convert: Zarvo.Cfg: another run is converting this board; try again when it "
            "has ended\n");
  EXPECT_EQ(testing::ReadFile("Zarvo.Cfg.bak"), k102);
  EXPECT_THAT(testing::ListFolder(), ::testing::ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
}

}  // namespace
}  // namespace zarvo
