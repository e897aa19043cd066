#include "textio/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "support/faulty_file_system.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

TEST(ConfigFileNameTest, PrefersTheExactNameThenTheFirstCaseVariantInByteOrder) {
  struct Case {
    std::vector<std::string> names;
    std::string chosen;
  };
  const Case cases[] = {
      {{}, "Zarvo.Cfg"},
      {{"other", "Zarvo.Cfg.bak"}, "Zarvo.Cfg"},
      {{"ZARVO.CFG", "zarvo.cfg", "Zarvo.Cfg"}, "Zarvo.Cfg"},
      {{"zarvo.cfg", "ZARVO.CFG"}, "ZARVO.CFG"},
      {{"zarvo.cfg", "zARVO.CFG"}, "zARVO.CFG"},
      {{"ZARVO.CFG "}, "Zarvo.Cfg"},
      {{"Zarvo.Cf"}, "Zarvo.Cfg"},
      {{"Z\xc3\x84RVO.CFG"}, "Zarvo.Cfg"},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    std::string best;
    for (const std::string& name : c.names) {
      if (IsBetterConfigFileName(name, best)) best = name;
    }
    EXPECT_EQ(best.empty() ? std::string(kConfigFileName) : best, c.chosen);
  }
}

TEST(ConfigFileNameTest, SplitsAnAbsolutePathAtItsLastSlash) {
  const std::array<std::array<const char*, 3>, 4> cases = {{
      {"/srv/bbs/Zarvo.Cfg", "/srv/bbs", "Zarvo.Cfg"},
      {"/Zarvo.Cfg", "/", "Zarvo.Cfg"},  // a link's target at the root
      {"/a/b/c", "/a/b", "c"},
      {"/srv/b b/Zarvo.Cfg", "/srv/b b", "Zarvo.Cfg"},
  }};
  for (const auto& [path, folder, name] : cases) {
    std::string got_folder;
    std::string got_name;
    SplitPath(path, &got_folder, &got_name);
    EXPECT_EQ(got_folder, folder) << path;
    EXPECT_EQ(got_name, name) << path;
  }
}

TEST(ConfigFileNameTest, FindsTheFileInTheCurrentFolder) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  const auto found_name = [] {
    std::string name;
    platform::FoundFile found;
    const int error = ExitCodeOf(FindConfigFile(platform::PosixFileSystem(), "", &name, &found));
    return std::make_pair(error, name);
  };
  EXPECT_EQ(found_name(), std::make_pair(ENOENT, std::string("Zarvo.Cfg")));
  testing::WriteFile("zarvo.CFG", "");
  EXPECT_EQ(found_name(), std::make_pair(0, std::string("zarvo.CFG")));
  testing::WriteFile("Zarvo.Cfg", "");
  EXPECT_EQ(found_name(), std::make_pair(0, std::string("Zarvo.Cfg")));
}

// A folder that cannot be looked into, or listed where the name itself is not there,
// fails as the folder's; a file there that cannot be opened fails as the file's.
TEST(ConfigFileNameTest, FailuresOfTheFolderAndOfTheFile) {
  struct Case {
    const char* what;
    platform::Call call;
    bool file_there;
    About about;
  };
  const Case cases[] = {
      {"the look for the name", platform::Call::kOpenEntry, true, About::kFolder},
      {"the listing", platform::Call::kVisitNames, false, About::kFolder},
      {"the open of the file", platform::Call::kOpenThrough, true, About::kConfig},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    if (c.file_there) testing::WriteFile("Zarvo.Cfg", "1.02\r\n");
    platform::FaultyFileSystem faulty;
    faulty.Fail(c.call, EACCES);
    std::string name;
    platform::FoundFile found;
    const Failure failure = FindConfigFile(faulty, "", &name, &found);
    EXPECT_TRUE(failure.Is(FailureKind::kSystem) && failure.error == EACCES) << c.what;
    EXPECT_EQ(failure.about, c.about) << c.what;
  }
}

void SwapInALink() {
  ASSERT_EQ(symlink("elsewhere", "link"), 0);
  ASSERT_EQ(rename("link", "Zarvo.Cfg"), 0);
}
void TakeTheFileAway() { ASSERT_EQ(unlink("Zarvo.Cfg"), 0); }
void SwapInAnotherFile() {
  testing::WriteFile("other", "other");
  ASSERT_EQ(rename("other", "Zarvo.Cfg"), 0);
}

void SwapInAFifo() {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(rename("fifo", "Zarvo.Cfg"), 0);
}

// Between the look at the entry and the open, the name is given to something else. The
// entry is opened first and opened for reading through its own descriptor: whatever took
// the name (a link, a FIFO, another file, nothing) is never opened, and the file read is
// the one that was looked at. Where /proc cannot be used for that, the name is opened
// again, never through a link, and what it opens must be what was looked at: each
// change is then the name moving while it was opened, never a missing file.
TEST(FindFileTest, NameThatChangesBeforeTheOpen) {
  for (void (*change)() : {SwapInALink, TakeTheFileAway, SwapInAnotherFile, SwapInAFifo}) {
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    testing::WriteFile("elsewhere", "outside");
    testing::WriteFile("Zarvo.Cfg", "1.02\r\n");
    platform::FaultyFileSystem through;
    through.Before(platform::Call::kOpenThrough, change);
    platform::FoundFile found;
    ASSERT_FALSE(FindFile(through, "Zarvo.Cfg", &found));
    char bytes[16] = {};
    EXPECT_EQ(read(found.file.get(), bytes, sizeof bytes), 6);
    EXPECT_STREQ(bytes, "1.02\r\n");
    unlink("Zarvo.Cfg");

    testing::WriteFile("Zarvo.Cfg", "1.02\r\n");
    platform::FaultyFileSystem by_name;
    by_name.Fail(platform::Call::kOpenThrough, EOPNOTSUPP);
    by_name.Before(platform::Call::kOpenForReading, change);
    EXPECT_EQ(FindFile(by_name, "Zarvo.Cfg", &found).kind, FailureKind::kMovedWhileOpened);
  }
}

// A file system that finds a file by its name (a FUSE one) finds none through the
// descriptor of one replaced meanwhile, to look at or to open: the name moved while it
// was opened, no missing file.
TEST(FindFileTest, FileGoneWhenOpenedThroughItsDescriptor) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("Zarvo.Cfg", "1.02\r\n");
  for (const platform::Call call : {platform::Call::kStatusOf, platform::Call::kOpenThrough}) {
    platform::FaultyFileSystem faulty;
    faulty.Fail(call, ENOENT);
    platform::FoundFile found;
    EXPECT_EQ(FindFile(faulty, "Zarvo.Cfg", &found).kind, FailureKind::kMovedWhileOpened);
  }
}

// What the entry is when it is looked at decides, before anything is opened for reading.
TEST(FindFileTest, OnlyARegularFileIsOpened) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  ASSERT_EQ(mkfifo("Zarvo.Cfg", 0600), 0);
  ASSERT_EQ(mkdir("folder", 0700), 0);
  ASSERT_EQ(symlink("Zarvo.Cfg", "link"), 0);
  for (const char* name : {"Zarvo.Cfg", "link"}) {
    platform::FaultyFileSystem faulty;
    faulty.Fail(platform::Call::kOpenThrough, EIO);
    faulty.Fail(platform::Call::kOpenForReading, EIO);
    platform::FoundFile found;
    EXPECT_EQ(FindFile(faulty, name, &found).kind, FailureKind::kNotRegularFile) << name;
    EXPECT_FALSE(found.file.is_open()) << name;
  }
  platform::FoundFile found;
  EXPECT_EQ(FindFile(platform::PosixFileSystem(), "folder", &found).kind,
            FailureKind::kIsADirectory);
}

}  // namespace
}  // namespace zarvo
