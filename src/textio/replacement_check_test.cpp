#include "textio/replacement_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/faulty_file_system.h"
#include "support/found_file.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using testing::WriteFile;

void Nothing() {}
void RewriteTheFile() { WriteFile("Zarvo.Cfg", "1.02\r\nrewritten in place, longer\r\n"); }
void ReplaceTheFileByName() {
  WriteFile("other", "someone else's\r\n");
  ASSERT_EQ(rename("other", "Zarvo.Cfg"), 0);
}
void RemoveTheFile() { ASSERT_EQ(unlink("Zarvo.Cfg"), 0); }
void MakeTheFileAppear() { WriteFile("Zarvo.Cfg", "1.02\r\n"); }
void MakeTheFileReadOnly() { ASSERT_EQ(chmod("Zarvo.Cfg", 0444), 0); }
void MakeTheFolderReadOnly() { ASSERT_EQ(chmod(".", 0555), 0); }

// What the folder holds at the check decides it: the file that was read, unchanged,
// that this process may write, in a folder it may write, with an owner it may keep.
TEST(ReplacementCheckTest, EachReasonToRefuse) {
  struct Case {
    const char* what;
    bool file_there;   // when the file is looked for
    void (*change)();  // between the look and the check
    uid_t user;        // the check runs as this user; -1 for this process's
    bool needs_user;   // root may write whatever it likes
    int code;
  };
  const uid_t self = static_cast<uid_t>(-1);
  const Case cases[] = {
      {"unchanged", true, Nothing, self, false, 0},
      {"rewritten in place", true, RewriteTheFile, self, false, kFileChanged},
      {"another file under the name", true, ReplaceTheFileByName, self, false, kFileChanged},
      {"removed", true, RemoveTheFile, self, false, kFileChanged},
      {"another user's file", true, Nothing, 4242, false, EPERM},
      {"a read-only file", true, MakeTheFileReadOnly, self, true, EACCES},
      {"a read-only folder", true, MakeTheFolderReadOnly, self, true, EACCES},
      {"a file of its own", false, Nothing, self, false, 0},
      {"a file of its own, but one appeared", false, MakeTheFileAppear, self, false, kFileChanged},
      {"a file of its own in a read-only folder", false, MakeTheFolderReadOnly, self, true, EACCES},
  };
  for (const Case& c : cases) {
    if (c.needs_user && geteuid() == 0) continue;
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    if (c.file_there) WriteFile("Zarvo.Cfg", "1.02\r\nthe file that was read\r\n");
    platform::FaultyFileSystem faulty;
    if (c.user != self) faulty.RunAs(c.user);
    platform::FoundFile target;
    ASSERT_EQ(testing::FindInCurrentFolder(faulty, "Zarvo.Cfg", &target), c.file_there ? 0 : ENOENT)
        << c.what;
    c.change();
    EXPECT_EQ(CheckReplacement(faulty, target).failure, c.code) << c.what;
    EXPECT_EQ(CheckReplacement(faulty, target).about, Refused::kConfig) << c.what;
    chmod(".", 0755);
  }
}

// Whether this process may write the file and its folder is asked of the file system, so
// that a refusal there is the one a read-only mount gives, also to root.
TEST(ReplacementCheckTest, FileOrFolderThatCannotBeWrittenIsRefused) {
  struct Case {
    const char* what;
    bool file_there;
    int skip;  // the calls that pass: the file's, then the folder's
  };
  const Case cases[] = {
      {"the file", true, 0},
      {"its folder", true, 1},
      {"the folder of a file of its own", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    if (c.file_there) WriteFile("Zarvo.Cfg", "1.02\r\n");
    platform::FaultyFileSystem faulty;
    platform::FoundFile target;
    ASSERT_EQ(testing::FindInCurrentFolder(faulty, "Zarvo.Cfg", &target), c.file_there ? 0 : ENOENT);
    faulty.Fail(platform::Call::kCheckWritable, EROFS, c.skip);
    const Refusal refusal = CheckReplacement(faulty, target);
    EXPECT_EQ(refusal.failure, EROFS);
    EXPECT_FALSE(refusal.failure.EndsTheRun());
    EXPECT_EQ(refusal.about, Refused::kConfig);
  }
}

// In a folder with the sticky bit, another user's .bak is not this process's to
// replace: as user 1000, who owns the file, beside a .bak of user 1001's.
TEST(ReplacementCheckTest, StickyFolderKeepsAnotherUsersBackup) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give the files away";
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  WriteFile("Zarvo.Cfg", "1.02\r\n");
  WriteFile("Zarvo.Cfg.bak", "OLDER\r\n");
  ASSERT_EQ(chmod(".", 01777), 0);
  ASSERT_EQ(chown("Zarvo.Cfg", 1000, 1000), 0);
  ASSERT_EQ(chown("Zarvo.Cfg.bak", 1001, 1001), 0);
  platform::FaultyFileSystem faulty;
  faulty.RunAs(1000);
  platform::FoundFile target;
  ASSERT_EQ(testing::FindInCurrentFolder(faulty, "Zarvo.Cfg", &target), 0);
  const Refusal sticky = CheckReplacement(faulty, target, Backup::kYes);
  EXPECT_EQ(sticky.failure, EPERM);
  EXPECT_EQ(sticky.about, Refused::kBackup);
  EXPECT_EQ(CheckReplacement(faulty, target, Backup::kNo).failure, 0) << "only the backup is refused";
  ASSERT_EQ(chmod(".", 0755), 0);
  EXPECT_EQ(CheckReplacement(faulty, target, Backup::kYes).failure, 0) << "without the sticky bit";
}

}  // namespace
}  // namespace zarvo
