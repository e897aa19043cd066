// The backup of a replacement (-b): the old file is kept as ".bak", and a run that fails
// in any way before the new file is in place leaves the older ".bak" where it was.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>  // strerrorname_np
#include <string>

#include "support/end_as_the_driver.h"
#include "support/faulty_file_system.h"
#include "platform/signals.h"
#include "support/found_file.h"
#include "support/scratch_folder.h"
#include "textio/replacement_file.h"

namespace zarvo {
namespace {

using platform::Call;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::ListFolder;
using testing::ReadFile;
using testing::WriteFile;

const std::string kOld = "1.02\r\nthe file that was read\r\n";
const std::string kOlder = "OLDER\r\n";
const std::string kNew = "2.00\r\n";

// Replaces Zarvo.Cfg in the current folder with kNew, keeping a backup.
// `target` outlives the save, as the run's record does: the clean-up on the way out works
// in its folder.
Failure SaveWithBackup(platform::FileSystem& fs, platform::FoundFile& target) {
  if (const int error = testing::FindInCurrentFolder(fs, "Zarvo.Cfg", &target)) {
    return {SystemFailure(error)};
  }
  ReplacementFile file(fs);
  if (Failure failure = file.CreateForWriting(target, Backup::kYes)) {
    return failure;
  }
  file.WriteText(kNew);
  return file.Commit();
}
Failure SaveWithBackup(platform::FileSystem& fs = platform::PosixFileSystem()) {
  platform::FoundFile target;
  return SaveWithBackup(fs, target);
}
// Saves in a child process, which ends as the driver would end the run.
[[noreturn]] void SaveWithBackupAndExit(platform::FileSystem& fs) {
  platform::FoundFile target;
  testing::EndAsTheDriverWould(SaveWithBackup(fs, target), {.config = "Zarvo.Cfg"});
}

class ReplacementBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("Zarvo.Cfg", kOld);
    WriteFile("Zarvo.Cfg.bak", kOlder);
  }

  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

// However the configuration's rename fails, or a fault ends the run at it, the older
// backup is back under its name and no link of the file is left over.
TEST_F(ReplacementBackupTest, FailedRenameLeavesTheOlderBackup) {
  struct Case {
    const char* what;
    int error;          // the rename fails with this, or
    int signal_number;  // a fault is raised at it
  };
  const Case cases[] = {
      {"an append-only file", EPERM, 0},
      {"an I/O error", EIO, 0},
      {"a fault", 0, SIGABRT},
  };
  for (const Case& c : cases) {
    SetUp();
    const auto run = [&c] {
      testing::ForbidCoreFiles();
      platform::InstallSignalHandlers();
      platform::FaultyFileSystem faulty;
      // The backup is swapped in with RenameExchange: the one Rename is the file's own.
      if (c.error != 0) faulty.Fail(Call::kRename, c.error);
      if (c.signal_number != 0) faulty.Raise(Call::kRename, c.signal_number);
      SaveWithBackupAndExit(faulty);
    };
    if (c.error != 0) {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.error), "could not rename") << c.what;
    } else {
      EXPECT_EXIT(run(), ::testing::KilledBySignal(c.signal_number), "") << c.what;
    }
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOld) << c.what;
    EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOlder) << c.what;
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak")) << c.what;
  }
}

// Killed outright between the backup's swap and the rename, the run leaves the old
// file as the backup (so that renaming it back undoes the run) and the older backup
// under the fresh name.
TEST_F(ReplacementBackupTest, KillBetweenTheRenamesLeavesTheOldFileAsTheBackup) {
  EXPECT_EXIT(
      {
        platform::InstallSignalHandlers();
        platform::FaultyFileSystem faulty;
        faulty.Before(Call::kRename, [] { raise(SIGKILL); });
        SaveWithBackupAndExit(faulty);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOld);
  EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOld);
  // Beside them, the older backup and the new file, which only such a kill leaves.
  std::vector<std::string> contents;
  for (const std::string& name : ListFolder()) {
    if (name == "Zarvo.Cfg" || name == "Zarvo.Cfg.bak") continue;
    EXPECT_THAT(name, MatchesRegex("Zarvo\\.Cfg\\.(bak\\.)?[A-Za-z0-9]{6}"));
    contents.push_back(ReadFile(name));
  }
  EXPECT_THAT(contents, ::testing::UnorderedElementsAre(kOlder, kNew));
}

void LinkTheFileAsItsBackup() {
  ASSERT_EQ(unlink("Zarvo.Cfg.bak"), 0);
  ASSERT_EQ(link("Zarvo.Cfg", "Zarvo.Cfg.bak"), 0);
}

void MakeABackupAppear() { WriteFile("Zarvo.Cfg.bak", kOlder); }

void TakeTheOlderBackupAway() { ASSERT_EQ(unlink("Zarvo.Cfg.bak"), 0); }

void ReplaceTheFileByName() {
  WriteFile("other", "someone else's\r\n");
  ASSERT_EQ(rename("other", "Zarvo.Cfg"), 0);
}

// Each way the backup is put in place, with what the folder holds afterwards.
TEST_F(ReplacementBackupTest, EachWayToTheBackup) {
  struct Case {
    const char* what;
    Call fails;              // this call fails with `error`
    int error;
    Call comes;              // `before` runs just before this call
    void (*before)();
    bool older_backup;       // a .bak is there before the run
    int code;        // what the save gives
    About about;
    std::string config;      // Zarvo.Cfg afterwards
    std::string backup;      // Zarvo.Cfg.bak afterwards
  };
  const Call none = Call::kOpenFolder;
  const Case cases[] = {
      {"no older backup", none, 0, none, nullptr, false, 0, About::kConfig, kNew, kOld},
      {"another run's backup of the same file is there", none, 0, Call::kLinkUnique,
       LinkTheFileAsItsBackup, true, 0, About::kConfig, kNew, kOld},
      {"another run's backup of the same file appears just before the swap", none, 0,
       Call::kRenameExchange, LinkTheFileAsItsBackup, true, 0, About::kConfig, kNew, kOld},
      {"a backup appears just before it is put in place", none, 0, Call::kRenameNoReplace,
       MakeABackupAppear, false, 0, About::kConfig, kNew, kOld},
      {"the older backup goes just before the swap", none, 0, Call::kRenameExchange,
       TakeTheOlderBackupAway, true, 0, About::kConfig, kNew, kOld},
      {"a swap that fails", Call::kRenameExchange, EIO, none, nullptr, true, EIO, About::kBackup,
       kOld, kOlder},
      // Where two names cannot be swapped, the older backup goes first, as it always did.
      {"no swap on this file system", Call::kRenameExchange, EINVAL, none, nullptr, true, 0,
       About::kConfig, kNew, kOld},
      {"no swap, and another run's backup of the same file", Call::kRenameExchange, EINVAL,
       Call::kLinkUnique, LinkTheFileAsItsBackup, true, 0, About::kConfig, kNew, kOld},
      // No /proc and no privilege to link a descriptor: the link is made by name.
      {"the descriptor cannot be linked", Call::kLinkUnique, ENOENT, none, nullptr, true, 0,
       About::kConfig, kNew, kOld},
      {"the name holds another file when it is linked", Call::kLinkUnique, ENOENT,
       Call::kLinkNameUnique, ReplaceTheFileByName, true, kFileChanged, About::kConfig,
       "someone else's\r\n", kOlder},
  };
  for (const Case& c : cases) {
    SetUp();
    if (!c.older_backup) {
      ASSERT_EQ(unlink("Zarvo.Cfg.bak"), 0);
    }
    const ino_t old_file = testing::StatusOf("Zarvo.Cfg").st_ino;
    platform::FaultyFileSystem faulty;
    if (c.error != 0) faulty.Fail(c.fails, c.error);
    if (c.before != nullptr) faulty.Before(c.comes, c.before);
    const Failure refusal = SaveWithBackup(faulty);
    EXPECT_EQ(ExitCodeOf(refusal), c.code) << c.what;
    EXPECT_EQ(refusal.about, c.about) << c.what;
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), c.config) << c.what;
    EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), c.backup) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(testing::StatusOf("Zarvo.Cfg.bak").st_ino, old_file) << c.what;
    }
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak")) << c.what;
  }
}

// The file system in use in the test below, for the actions that change the folder at a
// chosen moment.
platform::FaultyFileSystem* faulty_in_use = nullptr;

void PutTheFileBack() { ASSERT_EQ(rename("saved", "Zarvo.Cfg"), 0); }

// The name holds another file just while it is linked by name, and the file that was
// read again by the last look: the link must be checked on its own.
void SwapAnotherFileInForTheLink() {
  ASSERT_EQ(rename("Zarvo.Cfg", "saved"), 0);
  WriteFile("Zarvo.Cfg", "someone else's\r\n");
  faulty_in_use->Before(Call::kStatusAt, PutTheFileBack);
}

TEST_F(ReplacementBackupTest, LinkByNameIsCheckedToBeTheFileThatWasRead) {
  platform::FaultyFileSystem faulty;
  faulty_in_use = &faulty;
  faulty.Fail(Call::kLinkUnique, ENOENT);
  faulty.Before(Call::kLinkNameUnique, SwapAnotherFileInForTheLink);
  EXPECT_EQ(SaveWithBackup(faulty), kFileChanged);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOld);
  EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOlder);
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
}

void TakeTheFileAway() { ASSERT_EQ(rename("Zarvo.Cfg", "taken"), 0); }

// A name that holds no file when it is linked has changed too.
TEST_F(ReplacementBackupTest, NameGoneWhenLinkedByNameIsAChange) {
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kLinkUnique, ENOENT);
  faulty.Before(Call::kLinkNameUnique, TakeTheFileAway);
  const Failure refusal = SaveWithBackup(faulty);
  EXPECT_EQ(ExitCodeOf(refusal), kFileChanged);
  EXPECT_EQ(refusal.about, About::kConfig);
  EXPECT_EQ(ReadFile("taken"), kOld);
  EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOlder);
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg.bak", "taken"));
}

void TakeTheBackupAway() { ASSERT_EQ(rename("Zarvo.Cfg.bak", "taken"), 0); }

// When the older backup cannot be swapped back (its name was taken away meanwhile), the
// fresh name holds the only copy of it, and stays.
TEST_F(ReplacementBackupTest, OlderBackupThatCannotBeSwappedBackStays) {
  EXPECT_EXIT(
      {
        platform::InstallSignalHandlers("could not remove ");
        platform::FaultyFileSystem faulty;
        faulty.Before(Call::kRename, TakeTheBackupAway);
        faulty.Fail(Call::kRename, EIO);
        SaveWithBackupAndExit(faulty);
      },
      ::testing::ExitedWithCode(EIO),
      "could not remove 'Zarvo\\.Cfg\\.bak\\.[A-Za-z0-9]{6}': No such file or directory\n$");
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOld);
  EXPECT_EQ(ReadFile("taken"), kOld);
  std::vector<std::string> names = ListFolder();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_THAT(names[1], MatchesRegex("Zarvo\\.Cfg\\.bak\\.[A-Za-z0-9]{6}"));
  EXPECT_EQ(ReadFile(names[1]), kOlder);
}

// Where the old file takes no more links, the backup is a copy of it: a file system
// without hard links (EPERM, EOPNOTSUPP), a file at its file system's link limit
// (EMLINK), or a union file system that links nothing across its branches (EXDEV).
TEST_F(ReplacementBackupTest, CopyWhereTheFileTakesNoLink) {
  for (const int link_error : {EPERM, EOPNOTSUPP, EMLINK, EXDEV}) {
    SCOPED_TRACE(strerrorname_np(link_error));
    SetUp();
    const ino_t old_file = testing::StatusOf("Zarvo.Cfg").st_ino;
    platform::FaultyFileSystem faulty;
    faulty.Fail(Call::kLinkUnique, link_error);
    EXPECT_EQ(SaveWithBackup(faulty), 0);
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), kNew);
    EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOld);
    EXPECT_NE(testing::StatusOf("Zarvo.Cfg.bak").st_ino, old_file) << "a copy, not a link";
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
  }
}

// What the backup's copy, made under a fresh name beside the older backup, was when it
// was synced.
struct stat copy_at_sync {};
void LookAtTheCopy() {
  for (const std::string& name : ListFolder()) {
    if (name.starts_with("Zarvo.Cfg.bak.")) copy_at_sync = testing::StatusOf(name);
  }
}

// Where the file system has no hard links, the backup is a synced copy with the old
// file's access, its extended attributes included, which it has when it is synced; a
// copy that fails names the backup.
TEST_F(ReplacementBackupTest, CopyWhereThereAreNoHardLinks) {
  for (const int copy_error : {0, EIO, EFBIG}) {
    SetUp();
    ASSERT_EQ(chmod("Zarvo.Cfg", 0640), 0);
    const bool attributes = setxattr("Zarvo.Cfg", "user.board", "7", 1, 0) == 0;
    platform::FaultyFileSystem faulty;
    faulty.Fail(Call::kLinkUnique, EPERM);
    copy_at_sync = {};
    faulty.Before(Call::kSync, LookAtTheCopy, /*skip=*/1);  // the new file's sync comes first
    if (copy_error != 0) faulty.Fail(Call::kCopyContent, copy_error);
    const Failure refusal = SaveWithBackup(faulty);
    EXPECT_EQ(ExitCodeOf(refusal), copy_error);
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
    if (copy_error != 0) {
      EXPECT_EQ(refusal.about, About::kBackup);
      EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOld);
      EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOlder);
      continue;
    }
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), kNew);
    EXPECT_EQ(ReadFile("Zarvo.Cfg.bak"), kOld);
    EXPECT_EQ(testing::StatusOf("Zarvo.Cfg.bak").st_mode & 07777, 0640u);
    EXPECT_EQ(copy_at_sync.st_mode & 07777, 0640u) << "the copy's access, when it is synced";
    char value[8] = {};
    if (attributes) {
      EXPECT_EQ(getxattr("Zarvo.Cfg.bak", "user.board", value, sizeof value), 1);
    }
  }
}

// The ".bak" name is looked at before anything is made: one that a backup cannot take
// refuses the save, naming the backup.
TEST_F(ReplacementBackupTest, BakThatCannotBeReplacedRefusesTheSave) {
  ASSERT_EQ(unlink("Zarvo.Cfg.bak"), 0);
  ASSERT_EQ(mkdir("Zarvo.Cfg.bak", 0755), 0);
  const Failure refusal = SaveWithBackup();
  EXPECT_EQ(ExitCodeOf(refusal), EISDIR);
  EXPECT_EQ(refusal.about, About::kBackup);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOld);
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
}

}  // namespace
}  // namespace zarvo
