#include "driver/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/faulty_file_system.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

// FILE is cut at its last "/" into the folder, opened at once from the current folder,
// and the name the new file takes there.
TEST(OpenOutputTargetTest, OpensFilesFolderAndKeepsItsName) {
  struct Case {
    std::string output;
    int error;
    std::string folder_path;
    std::string name;
  };
  const Case cases[] = {
      {"new.cfg", 0, "", "new.cfg"},
      {"out/new.cfg", 0, "out/", "new.cfg"},
      {"out//new.cfg", 0, "out//", "new.cfg"},
      {"./out/../new.cfg", 0, "./out/../", "new.cfg"},
      {"missing/new.cfg", ENOENT, "missing/", "new.cfg"},
      {"file/new.cfg", ENOTDIR, "file/", "new.cfg"},
      {"/new.cfg", 0, "/", "new.cfg"},
      {"out/", EISDIR, "out/", ""},
      {"", ENOENT, "", ""},
  };
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  ASSERT_EQ(mkdir("out", 0755), 0);
  testing::WriteFile("file", "");
  for (const Case& c : cases) {
    const OutputTarget target = OpenOutputTarget(platform::PosixFileSystem(), c.output, false);
    EXPECT_EQ(target.error, c.error) << c.output;
    EXPECT_EQ(target.place.folder_path, c.folder_path) << c.output;
    EXPECT_EQ(target.place.name, c.name) << c.output;
    EXPECT_EQ(target.place.folder.is_open(), c.error == 0) << c.output;
    EXPECT_FALSE(target.place.file.is_open()) << c.output;
  }
  // The folder stays the one opened, wherever the run goes next.
  OutputTarget target = OpenOutputTarget(platform::PosixFileSystem(), "out/new.cfg", false);
  ASSERT_EQ(chdir("out"), 0);
  struct stat folder, out;
  ASSERT_EQ(fstat(target.place.folder.get(), &folder), 0);
  ASSERT_EQ(stat(".", &out), 0);
  EXPECT_EQ(folder.st_ino, out.st_ino);
  ASSERT_EQ(chdir(".."), 0);
}

TEST(OpenOutputTargetTest, StandardOutputAndNone) {
  platform::FaultyFileSystem faulty;
  faulty.Fail(platform::Call::kOpenFolder, EIO);  // neither opens anything
  EXPECT_EQ(OpenOutputTarget(faulty, "-", false).stream, STDOUT_FILENO);
  // Without a standard output, writes to it fail as on a closed descriptor.
  EXPECT_EQ(OpenOutputTarget(faulty, "-", true).stream, -1);
  const OutputTarget none = OpenOutputTarget(faulty, std::nullopt, false);
  EXPECT_EQ(none.error, 0);
  EXPECT_FALSE(none.place.folder.is_open());
  EXPECT_EQ(OpenOutputTarget(faulty, "new.cfg", false).error, EIO);
}

}  // namespace
}  // namespace zarvo
