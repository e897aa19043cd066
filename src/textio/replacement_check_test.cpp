#include "textio/replacement_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/faulty_file_system.h"
#include "support/found_file.h"
#include "support/named_case.h"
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

constexpr uid_t kSelf = static_cast<uid_t>(-1);  // the check runs as this process

// What the folder holds at the check decides it: the file that was read, unchanged,
// that this process may write, in a folder it may write, with an owner it may keep.
struct CheckCase {
  const char* name;
  bool file_there;   // when the file is looked for
  void (*change)();  // between the look and the check
  uid_t user;        // the check runs as this user; -1 for this process's
  bool needs_user;   // root may write whatever it likes
  int code;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class ReplacementCheckReasonTest : public ::testing::TestWithParam<CheckCase> {};

// The look, the change and the check, as this process's user; the check's code, or -1
// when the look found what it should not or the refusal is not about the file.
int LookChangeAndCheck(const CheckCase& c) {
  platform::FaultyFileSystem faulty;
  if (c.user != kSelf) faulty.RunAs(c.user);
  platform::FoundFile target;
  if (testing::FindInCurrentFolder(faulty, "Zarvo.Cfg", &target) != (c.file_there ? 0 : ENOENT)) {
    return -1;
  }
  c.change();
  const Failure refusal = CheckReplacement(faulty, target);
  return refusal.about == About::kConfig ? ExitCodeOf(refusal) : -1;
}

TEST_P(ReplacementCheckReasonTest, RefusesForItsReason) {
  const CheckCase& c = GetParam();
  // Root may write whatever it likes: as root, the case runs in a child process of
  // nobody's, in a folder of nobody's.
  const bool as_nobody = c.needs_user && geteuid() == 0;
  if (as_nobody) {
    if (const std::string why = testing::CannotRunAs(testing::kNobody); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  if (c.file_there) WriteFile("Zarvo.Cfg", "1.02\r\nthe file that was read\r\n");
  if (!as_nobody) {
    EXPECT_EQ(LookChangeAndCheck(c), c.code);
  } else {
    ASSERT_EQ(chown(".", testing::kNobody, testing::kNobody), 0);
    if (c.file_there) {
      ASSERT_EQ(chown("Zarvo.Cfg", testing::kNobody, testing::kNobody), 0);
    }
    EXPECT_EXIT(
        {
          if (setgroups(0, nullptr) != 0 || setgid(testing::kNobody) != 0 ||
              setuid(testing::kNobody) != 0) {
            _exit(255);
          }
          _exit(LookChangeAndCheck(c));
        },
        ::testing::ExitedWithCode(c.code), "");
  }
  chmod(".", 0755);
}

INSTANTIATE_TEST_SUITE_P(
    ReplacementCheckTest, ReplacementCheckReasonTest,
    ::testing::Values(CheckCase{"Unchanged", true, Nothing, kSelf, false, 0},
                      CheckCase{"RewrittenInPlace", true, RewriteTheFile, kSelf, false,
                                kFileChanged},
                      CheckCase{"AnotherFileUnderTheName", true, ReplaceTheFileByName, kSelf, false,
                                kFileChanged},
                      CheckCase{"Removed", true, RemoveTheFile, kSelf, false, kFileChanged},
                      CheckCase{"AnotherUsersFile", true, Nothing, 4242, false, EPERM},
                      CheckCase{"ReadOnlyFile", true, MakeTheFileReadOnly, kSelf, true, EACCES},
                      CheckCase{"ReadOnlyFolder", true, MakeTheFolderReadOnly, kSelf, true, EACCES},
                      CheckCase{"FileOfItsOwn", false, Nothing, kSelf, false, 0},
                      CheckCase{"FileOfItsOwnButOneAppeared", false, MakeTheFileAppear, kSelf,
                                false, kFileChanged},
                      CheckCase{"FileOfItsOwnInAReadOnlyFolder", false, MakeTheFolderReadOnly,
                                kSelf, true, EACCES}),
    testing::CaseName());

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
    const Failure refusal = CheckReplacement(faulty, target);
    EXPECT_EQ(refusal, EROFS);
    EXPECT_FALSE(refusal.ends_the_run);
    EXPECT_EQ(refusal.about, About::kConfig);
  }
}

// The flags that make the save fail at its end, each as the file system reports it: an
// append-only file cannot be replaced, an append-only folder lets no entry be renamed, and
// a .bak immutable or append-only cannot be swapped out; nor can a file or a .bak where a
// mount is (the folder itself may be one). A flag the file system does not report (on
// FUSE or NFS) tells nothing, and the save goes on as it would.
TEST(ReplacementCheckTest, FlagsTheSaveWouldMeetAreRefused) {
  struct Case {
    const char* what;
    const char* name;  // the entry flagged
    platform::InodeFlags flags;
    bool file_there;
    Backup backup;
    int code;
    About about;
    FailureKind kind = FailureKind::kAppendOnlyOrImmutable;
  };
  const platform::InodeFlags append{.append_only = true};
  const platform::InodeFlags immutable{.immutable = true};
  const platform::InodeFlags mount{.mount_point = true};
  const int busy = ExitCodeOf(FailureOf(FailureKind::kMountPoint));
  const Case cases[] = {
      {"an append-only file", "Zarvo.Cfg", append, true, Backup::kNo, EPERM, About::kConfig},
      {"an immutable file", "Zarvo.Cfg", immutable, true, Backup::kNo, EPERM, About::kConfig},
      {"an append-only folder", ".", append, true, Backup::kNo, EPERM, About::kConfig},
      {"an immutable folder", ".", immutable, true, Backup::kNo, EPERM, About::kConfig},
      {"an append-only folder, no file", ".", append, false, Backup::kNo, EPERM, About::kConfig},
      {"an append-only .bak", "Zarvo.Cfg.bak", append, true, Backup::kYes, EPERM, About::kBackup},
      {"an immutable .bak", "Zarvo.Cfg.bak", immutable, true, Backup::kYes, EPERM, About::kBackup},
      {"an immutable .bak, no backup asked", "Zarvo.Cfg.bak", immutable, true, Backup::kNo, 0,
       About::kConfig},
      {"a flag nobody reports", "Zarvo.Cfg", {}, true, Backup::kYes, 0, About::kConfig},
      {"a mount over the file", "Zarvo.Cfg", mount, true, Backup::kNo, busy, About::kConfig,
       FailureKind::kMountPoint},
      {"a mount over the .bak", "Zarvo.Cfg.bak", mount, true, Backup::kYes, busy,
       About::kBackup, FailureKind::kMountPoint},
      {"the folder a mount", ".", mount, true, Backup::kYes, 0, About::kConfig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    if (c.file_there) WriteFile("Zarvo.Cfg", "1.02\r\n");
    WriteFile("Zarvo.Cfg.bak", "OLDER\r\n");
    platform::FaultyFileSystem faulty;
    faulty.Flag(c.name, c.flags);
    platform::FoundFile target;
    ASSERT_EQ(testing::FindInCurrentFolder(faulty, "Zarvo.Cfg", &target),
              c.file_there ? 0 : ENOENT);
    const Failure refusal = CheckReplacement(faulty, target, c.backup);
    EXPECT_EQ(refusal, c.code);
    EXPECT_EQ(refusal.kind, c.code == 0 ? FailureKind::kNone : c.kind);
    EXPECT_FALSE(refusal.ends_the_run);
    EXPECT_EQ(refusal.about, c.about);
  }
}

// A look at the flags that fails is the save's failure, as the other looks' are.
TEST(ReplacementCheckTest, FlagsThatCannotBeLookedAtAreTheFailure) {
  for (const int skip : {0, 1, 2}) {  // the file's, the folder's, the .bak's
    SCOPED_TRACE(skip);
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    WriteFile("Zarvo.Cfg", "1.02\r\n");
    WriteFile("Zarvo.Cfg.bak", "OLDER\r\n");
    platform::FaultyFileSystem faulty;
    platform::FoundFile target;
    ASSERT_EQ(testing::FindInCurrentFolder(faulty, "Zarvo.Cfg", &target), 0);
    faulty.Fail(platform::Call::kFlagsAt, EIO, skip);
    const Failure refusal = CheckReplacement(faulty, target, Backup::kYes);
    EXPECT_EQ(refusal, EIO);
    EXPECT_EQ(refusal.about, skip == 2 ? About::kBackup : About::kConfig);
  }
}

// In a folder with the sticky bit, another user's .bak is not this process's to
// replace, unless the folder is its own: as user 1000, who owns the file, beside a .bak
// of user 1001's.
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
  const Failure sticky = CheckReplacement(faulty, target, Backup::kYes);
  EXPECT_EQ(sticky, EPERM);
  EXPECT_EQ(sticky.about, About::kBackup);
  EXPECT_EQ(CheckReplacement(faulty, target, Backup::kNo), 0) << "only the backup is refused";
  ASSERT_EQ(chown(".", 1000, 1000), 0);
  EXPECT_EQ(CheckReplacement(faulty, target, Backup::kYes), 0) << "in a folder of 1000's";
  ASSERT_EQ(chown(".", 0, 0), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  EXPECT_EQ(CheckReplacement(faulty, target, Backup::kYes), 0) << "without the sticky bit";
}

}  // namespace
}  // namespace zarvo
