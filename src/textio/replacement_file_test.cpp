#include "textio/replacement_file.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/end_as_the_driver.h"
#include "support/faulty_file_system.h"
#include "platform/signals.h"
#include "support/found_file.h"
#include "support/named_case.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using platform::Call;
using ::testing::ElementsAre;
using ::testing::ExitedWithCode;
using testing::kNobody;
using testing::ListFolder;
using testing::ReadFile;
using testing::WriteFile;

TEST(ReplacementFileTest, WritesExactlyTheBytesGiven) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  platform::FoundFile target;
  ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "out", &target), ENOENT);
  ReplacementFile file(platform::PosixFileSystem());
  ASSERT_EQ(file.CreateForWriting(target), 0);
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
    ASSERT_EQ(file.CreateForWriting(target), 0);
    file.WriteText("new");
  }
  EXPECT_EQ(ReadFile("out"), "old");
  EXPECT_THAT(testing::ListFolder(), ElementsAre("out"));
}

const std::string kOldContent = "1.02\r\nthe operator's file\r\n";
// Longer than the 100 bytes that the short write below stores.
const std::string kNewContent = "2.00\r\n" + std::string(200, 'n') + "\r\n";

// Replaces Zarvo.Cfg in the current folder with kNewContent, or creates it with that
// where there is none, through `fs`, as `target` finds it. `target` outlives the save, as
// the run's record does: the clean-up on the way out works in its folder.
Failure Save(platform::FileSystem& fs, Backup backup, platform::FoundFile& target) {
  const int error = testing::FindInCurrentFolder(fs, "Zarvo.Cfg", &target);
  if (error != 0 && error != ENOENT) return {SystemFailure(error)};
  ReplacementFile file(fs);
  if (Failure failure = file.CreateForWriting(target, backup)) {
    return failure;
  }
  file.WriteText(kNewContent);
  return file.Commit();
}
Failure Save(platform::FileSystem& fs = platform::PosixFileSystem(), Backup backup = Backup::kNo) {
  platform::FoundFile target;
  return Save(fs, backup, target);
}

// Saves in a child process, which ends as the driver would end the run.
void SaveAndExit(platform::FileSystem& fs, Backup backup = Backup::kNo) {
  const bool existed = access("Zarvo.Cfg", F_OK) == 0;
  platform::FoundFile target;
  testing::EndAsTheDriverWould(Save(fs, backup, target),
                               {.config = "Zarvo.Cfg", .config_exists = existed});
}

class ReplacementCommitTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

// What the fresh file in the current folder was when it was synced.
struct stat fresh_at_sync {};
void LookAtTheFreshFile() {
  for (const std::string& name : ListFolder()) {
    if (name.starts_with("Zarvo.Cfg.") && name.size() == 16) {
      fresh_at_sync = testing::StatusOf(name);
    }
  }
}

// The new file has the old one's bits and owner, and has them when it is synced, so that
// the sync puts them on the disk with the data.
TEST_F(ReplacementCommitTest, KeepsPermissionBitsAndOwner) {
  WriteFile("Zarvo.Cfg", kOldContent);
  ASSERT_EQ(chmod("Zarvo.Cfg", 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("Zarvo.Cfg", kNobody, kNobody), 0);
  }
  fresh_at_sync = {};
  platform::FaultyFileSystem faulty;
  faulty.Before(Call::kSync, LookAtTheFreshFile);
  ASSERT_EQ(Save(faulty), 0);
  const struct stat info = testing::StatusOf("Zarvo.Cfg");
  for (const struct stat& seen : {info, fresh_at_sync}) {
    EXPECT_EQ(seen.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(seen.st_uid, kNobody);
      EXPECT_EQ(seen.st_gid, kNobody);
    }
  }
}

TEST_F(ReplacementCommitTest, NewFileGetsTheUmasksMode) {
  const mode_t previous = umask(027);
  ASSERT_EQ(Save(), 0);
  umask(previous);
  EXPECT_EQ(testing::StatusOf("Zarvo.Cfg").st_mode & 07777, 0640u);
}

// The fresh file's name in a report: the file's name and six characters.
#define FRESH "'Zarvo\\.Cfg\\.[A-Za-z0-9]{6}'"

// Every failure once the fresh file is made ends the run with the report, which says in
// plain words what failed, removes the fresh file and leaves the old file byte for byte
// as it was.
TEST_F(ReplacementCommitTest, FailuresAfterTheFreshFileLeaveTheOldFileWhole) {
  struct Case {
    Call call;
    int error;
    int skip;
    int status;
    const char* report;
    const char* words;  // what failed, and why
  };
  const Case cases[] = {
      {Call::kWrite, EIO, 0, EIO, "005 at 0002:0001",
       "could not write " FRESH ": Input/output error"},
      // A write that stores nothing has met a full disk, a quota or the file size limit:
      // still 101, and its errno value says which.
      {Call::kWrite, ENOSPC, 0, 101, "101 at 0002:0001",
       "could not write " FRESH ": No space left on device"},
      {Call::kWrite, EDQUOT, 0, 101, "101 at 0002:0001", "write " FRESH ": Disk quota exceeded"},
      {Call::kWrite, EFBIG, 0, 101, "101 at 0002:0001", "write " FRESH ": File too large"},
      {Call::kSync, EIO, 0, EIO, "005 at 0002:0002",
       "could not sync " FRESH " to the disk: Input/output error"},
      {Call::kSync, ENOSPC, 0, ENOSPC, "028 at 0002:0002",
       "sync " FRESH " to the disk: No space left on device"},
      {Call::kCopyAccessAcl, EIO, 0, EIO, "005 at 0002:0008",
       "access list to " FRESH ": Input/output error"},
      {Call::kChangeMode, EROFS, 0, EROFS, "030 at 0002:0004",
       "permissions to " FRESH ": Read-only file system"},
      {Call::kClose, EIO, 0, EIO, "005 at 0002:0005",
       "could not close " FRESH ": Input/output error"},
      {Call::kRename, EXDEV, 0, EXDEV, "018 at 0002:0006",
       "could not rename " FRESH " to 'Zarvo\\.Cfg': Invalid cross-device link"},
  };
  for (const Case& c : cases) {
    WriteFile("Zarvo.Cfg", kOldContent);
    EXPECT_EXIT(
        {
          platform::FaultyFileSystem faulty;
          faulty.Fail(c.call, c.error, c.skip);
          SaveAndExit(faulty);
        },
        ExitedWithCode(c.status),
        std::string("^Runtime error ") + c.report + "\\.\nzarvo-convert: .*" + c.words +
            "; 'Zarvo\\.Cfg' is unchanged\n$")
        << c.report;
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOldContent) << c.report;
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg")) << c.report;
  }
}

// Also where there was no old file, as for the creation dialogue's fresh file.
TEST_F(ReplacementCommitTest, ShortWriteIsADiskFull) {
  for (const bool old_file : {true, false}) {
    if (old_file) WriteFile("Zarvo.Cfg", kOldContent);
    EXPECT_EXIT(
        {
          platform::FaultyFileSystem faulty;
          faulty.StoreAtMost(100);
          SaveAndExit(faulty);
        },
        ExitedWithCode(101),
        std::string("^Runtime error 101 at 0002:0001\\.\nzarvo-convert: could not write " FRESH
                    ": the disk is full; 'Zarvo\\.Cfg' ") +
            (old_file ? "is unchanged" : "was not created") + "\n$");
    if (!old_file) {
      EXPECT_THAT(ListFolder(), ::testing::IsEmpty());
      continue;
    }
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOldContent);
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg"));
    ASSERT_EQ(unlink("Zarvo.Cfg"), 0);
  }
}

// The one rule of a short write to a file, which the backup's copy follows too: a file
// that stores less than it was given is full, and the next write says why.
TEST(WriteAllToFileTest, FileThatStoresLessIsFull) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  const int fd = open("file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string data(300, 'x');
  platform::FaultyFileSystem faulty;
  faulty.StoreAtMost(100);
  bool full = false;
  EXPECT_EQ(platform::WriteAllToFile(faulty, fd, data.data(), data.size(), &full), 0);
  EXPECT_TRUE(full);
  faulty.Fail(Call::kWrite, EDQUOT, 1);
  EXPECT_EQ(platform::WriteAllToFile(faulty, fd, data.data(), data.size(), &full), EDQUOT);
  EXPECT_TRUE(full);
  EXPECT_EQ(
      platform::WriteAllToFile(platform::PosixFileSystem(), fd, data.data(), data.size(), &full),
      0);
  EXPECT_FALSE(full);
  close(fd);
}

// How a run that a signal ends comes out: an exit status, or the signal itself.
struct Ending {
  int status;
  int signal_number;  // 0 when the run exits with `status`
  bool operator()(int wait_status) const {
    if (signal_number != 0)
      return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number;
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == status;
  }
};
constexpr Ending Exits(int status) { return {status, 0}; }
constexpr Ending KilledBy(int signal_number) { return {0, signal_number}; }

// Ctrl-C or Ctrl-\ before the rename leaves the old file; the rename itself is never cut
// in two, and once it is done the run ends as if nothing had come. Every other signal
// that ends a process ends it with the old file whole and no fresh file left, also one
// that comes as the fresh file is made.
TEST_F(ReplacementCommitTest, SignalDuringTheSaveLeavesOneWholeFile) {
  struct Case {
    Call call;
    int signal_number;
    Ending ending;
    std::string content;
  };
  const Case cases[] = {
      {Call::kWrite, SIGINT, Exits(platform::kBreakStatus), kOldContent},
      {Call::kWrite, SIGQUIT, Exits(platform::kBreakStatus), kOldContent},
      {Call::kSync, SIGINT, Exits(platform::kBreakStatus), kOldContent},
      {Call::kChangeMode, SIGQUIT, Exits(platform::kBreakStatus), kOldContent},
      {Call::kRename, SIGINT, Exits(0), kNewContent},
      {Call::kSyncDirectory, SIGINT, Exits(0), kNewContent},
      {Call::kSyncDirectory, SIGTERM, Exits(0), kNewContent},
      {Call::kWrite, SIGTERM, KilledBy(SIGTERM), kOldContent},
      {Call::kWrite, SIGHUP, KilledBy(SIGHUP), kOldContent},
      {Call::kWrite, SIGUSR1, KilledBy(SIGUSR1), kOldContent},
      {Call::kWrite, SIGUSR2, KilledBy(SIGUSR2), kOldContent},
      {Call::kWrite, SIGALRM, KilledBy(SIGALRM), kOldContent},
      {Call::kWrite, SIGXCPU, KilledBy(SIGXCPU), kOldContent},
      {Call::kWrite, SIGRTMIN, KilledBy(SIGRTMIN), kOldContent},
      {Call::kWrite, SIGRTMAX, KilledBy(SIGRTMAX), kOldContent},
      {Call::kWrite, SIGABRT, KilledBy(SIGABRT), kOldContent},
      {Call::kWrite, SIGVTALRM, KilledBy(SIGVTALRM), kOldContent},
      {Call::kWrite, SIGIO, KilledBy(SIGIO), kOldContent},
#ifdef SIGPWR
      {Call::kWrite, SIGPWR, KilledBy(SIGPWR), kOldContent},
#endif
#ifdef SIGSTKFLT
      {Call::kWrite, SIGSTKFLT, KilledBy(SIGSTKFLT), kOldContent},
#endif
      {Call::kCreateUnique, SIGTERM, KilledBy(SIGTERM), kOldContent},
      {Call::kCopyAccessAcl, SIGUSR1, KilledBy(SIGUSR1), kOldContent},
  };
  for (const Case& c : cases) {
    WriteFile("Zarvo.Cfg", kOldContent);
    EXPECT_EXIT(
        {
          testing::ForbidCoreFiles();
          testing::StartWithDefaultSignalActions();
          platform::InstallSignalHandlers();
          platform::FaultyFileSystem faulty;
          faulty.Raise(c.call, c.signal_number);
          SaveAndExit(faulty);
        },
        c.ending, "")
        << strsignal(c.signal_number) << " at call " << static_cast<int>(c.call);
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), c.content) << strsignal(c.signal_number);
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg")) << strsignal(c.signal_number);
  }
}

// A file that another account puts under the name after the last check, just before the
// fresh file's rename, is left alone: the save gives 75 and removes its fresh file.
TEST_F(ReplacementCommitTest, FileThatAppearsJustBeforeTheFreshFilesRenameIsLeftAlone) {
  platform::FaultyFileSystem faulty;
  faulty.Before(Call::kRenameNoReplace, [] { WriteFile("Zarvo.Cfg", kOldContent); });
  EXPECT_EQ(Save(faulty), kFileChanged);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOldContent);
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg"));
}

const std::string kRewritten = "1.02\r\nrewritten in place, longer\r\n";
const std::string kSomeoneElses = "someone else's\r\n";
void RewriteTheFile() { WriteFile("Zarvo.Cfg", kRewritten); }
void ReplaceTheFileByName() {
  WriteFile("other", kSomeoneElses);
  ASSERT_EQ(rename("other", "Zarvo.Cfg"), 0);
}

// The last look, right before the rename, finds a file that changed while the new one
// was written: the save gives 75 and leaves the changed file alone.
TEST_F(ReplacementCommitTest, FileThatChangesDuringTheSaveIsLeftAlone) {
  struct Case {
    void (*change)();            // just before the new file is synced
    const std::string& content;  // the file's afterwards
  };
  const Case cases[] = {{RewriteTheFile, kRewritten}, {ReplaceTheFileByName, kSomeoneElses}};
  for (const Case& c : cases) {
    WriteFile("Zarvo.Cfg", kOldContent);
    platform::FaultyFileSystem faulty;
    faulty.Before(Call::kSync, c.change);
    EXPECT_EQ(Save(faulty), kFileChanged);
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), c.content);
    EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg"));
  }
}

// A fault signal that another process sends is an ending signal: before the rename it
// ends the run by that signal, with the fresh files removed and no core file; held
// while a file is made or renamed, it comes once that step is over; after the rename the
// run ends with 0. The program's own abort() is a fault, and ends the run even then.
struct FaultAtACall {
  const char* name;
  Call call;
  int signal_number;
  bool sent;   // else raised by the process itself
  int status;  // 0, or the signal that ends the run
  std::vector<Backup> backups;
};

void PrintTo(const FaultAtACall& c, std::ostream* out) { *out << c.name; }

class SentFaultSignalTest : public ::testing::TestWithParam<FaultAtACall> {
 protected:
  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

TEST_P(SentFaultSignalTest, EndsTheRunAsTerminationDoes) {
  const FaultAtACall& c = GetParam();
  const bool sanitizer_handles =
      c.signal_number == SIGSEGV || c.signal_number == SIGBUS || c.signal_number == SIGFPE;
  if (ZARVO_SANITIZED && sanitizer_handles) {
    GTEST_SKIP() << "the sanitizer keeps its own handler of " << sigabbrev_np(c.signal_number);
  }
  for (const Backup backup : c.backups) {
    SCOPED_TRACE(backup == Backup::kYes ? "with a backup" : "without a backup");
    WriteFile("Zarvo.Cfg", kOldContent);
    const bool replaced = c.status == 0 || (c.call == Call::kSyncDirectory);
    const auto save = [&] {
      testing::ForbidCoreFiles();
      platform::InstallSignalHandlers();
      platform::FaultyFileSystem faulty;
      if (c.sent) {
        faulty.Send(c.call, c.signal_number);
      } else {
        faulty.Raise(c.call, c.signal_number);
      }
      SaveAndExit(faulty, backup);
    };
    if (c.status == 0) {
      EXPECT_EXIT(save(), ExitedWithCode(0), "");
    } else {
      EXPECT_EXIT(save(), ::testing::KilledBySignal(c.status), "");
    }
    const bool has_backup = backup == Backup::kYes && replaced;
    EXPECT_EQ(ReadFile("Zarvo.Cfg"), replaced ? kNewContent : kOldContent);
    if (has_backup) {
      EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "Zarvo.Cfg.bak"));
    } else {
      EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg"));
    }
    std::remove("Zarvo.Cfg.bak");
  }
}

const std::vector<Backup> kWithAndWithoutBackup = {Backup::kNo, Backup::kYes};

INSTANTIATE_TEST_SUITE_P(
    ReplacementCommitTest, SentFaultSignalTest,
    ::testing::Values(
        FaultAtACall{"SegvAtAWrite", Call::kWrite, SIGSEGV, true, SIGSEGV, kWithAndWithoutBackup},
        FaultAtACall{"AbrtAtAWrite", Call::kWrite, SIGABRT, true, SIGABRT, kWithAndWithoutBackup},
        FaultAtACall{"BusAtTheCreation", Call::kCreateUnique, SIGBUS, true, SIGBUS,
                     kWithAndWithoutBackup},
        // Only a backup makes a link.
        FaultAtACall{"AbrtAtTheLink", Call::kLinkUnique, SIGABRT, true, SIGABRT, {Backup::kYes}},
        FaultAtACall{"SegvAtTheRename", Call::kRename, SIGSEGV, true, 0, kWithAndWithoutBackup},
        FaultAtACall{"AbrtAtTheRename", Call::kRename, SIGABRT, true, 0, kWithAndWithoutBackup},
        FaultAtACall{"FpeAtTheFolderSync", Call::kSyncDirectory, SIGFPE, true, 0,
                     kWithAndWithoutBackup},
        FaultAtACall{"OwnAbortAtTheFolderSync", Call::kSyncDirectory, SIGABRT, false, SIGABRT,
                     kWithAndWithoutBackup}),
    testing::CaseName());

// Whether a fresh file in the current folder had an access ACL when it was given its
// permission bits, which would open it to the users that ACL names.
bool acl_seen_at_chmod = false;
void LookForAnAcl() {
  for (const std::string& name : ListFolder()) {
    if (name.starts_with("Zarvo.Cfg.") && name.size() == 16 &&
        getxattr(name.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) {
      acl_seen_at_chmod = true;
    }
  }
}

// The folder's default ACL names a user the old file did not let in. The fresh file
// inherits it, and must lose it before its bits (which set the ACL's mask) open it.
TEST_F(ReplacementCommitTest, InheritedAclIsGoneBeforeTheBitsAreSet) {
  WriteFile("Zarvo.Cfg", kOldContent);
  ASSERT_EQ(chmod("Zarvo.Cfg", 0660), 0);
  if (std::system("setfacl -d -m u:nobody:rw . 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs setfacl and a file system with ACLs";
  }
  acl_seen_at_chmod = false;
  platform::FaultyFileSystem faulty;
  faulty.Before(Call::kChangeMode, LookForAnAcl);
  ASSERT_EQ(Save(faulty), 0);
  EXPECT_FALSE(acl_seen_at_chmod);
  EXPECT_LT(getxattr("Zarvo.Cfg", "system.posix_acl_access", nullptr, 0), 0);
}

TEST_F(ReplacementCommitTest, FailedDirectorySyncIsReportedAfterTheFileIsInPlace) {
  WriteFile("Zarvo.Cfg", kOldContent);
  EXPECT_EXIT(
      {
        platform::FaultyFileSystem faulty;
        faulty.Fail(Call::kSyncDirectory, EIO);
        SaveAndExit(faulty);
      },
      ExitedWithCode(EIO),
      "^Runtime error 005 at 0002:0007\\.\nzarvo-convert: could not sync the folder that holds "
      "'Zarvo\\.Cfg': Input/output error; the new 'Zarvo\\.Cfg' is in place\n$");
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), kNewContent);
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg"));
}

// The fault double of a test whose fault is armed only once the fresh file is made, so
// that the looks before it (the check that the name still holds the file read) pass.
platform::FaultyFileSystem* armed = nullptr;
void (*meanwhile)() = nullptr;  // then run before the name is looked at
void FailTheFreshFilesStatus() {
  armed->Fail(Call::kStatusOf, EIO);
  if (meanwhile != nullptr) armed->Before(Call::kStatusAt, meanwhile);
}
// What a folder that others can write may hold by the time the fresh file's name is
// looked at: the file grown, or another link of it.
void GrowTheFreshFile() {
  for (const std::string& name : ListFolder()) {
    if (name.starts_with("Zarvo.Cfg.")) std::ofstream(name, std::ios::app) << 'x';
  }
}
void LinkTheFreshFile() {
  for (const std::string& name : ListFolder()) {
    if (name.starts_with("Zarvo.Cfg.")) {
      ASSERT_EQ(link(name.c_str(), "other link"), 0);
    }
  }
}

// When the fresh file's own status cannot be had, its name is looked at: an empty
// regular file of this user with one link is the file just made, and is removed with the
// refusal; anything else is left where it is, and named. In a save and in the creation
// of a fresh file, and for the copy a backup is made as where hard links cannot be.
TEST_F(ReplacementCommitTest, FreshFileWhoseStatusCannotBeHadIsRemovedOnlyWhenSurelyMade) {
  struct Case {
    const char* what;
    bool old_file;
    void (*change)();     // before the name is looked at; nullptr: nothing
    bool backup_copy;     // the fault hits the backup's copy rather than the new file
    const char* left;     // the name that stays beside Zarvo.Cfg and "other link"; "": none
  };
  const Case cases[] = {
      {"a save", true, nullptr, false, ""},
      {"a fresh file", false, nullptr, false, ""},
      {"a backup's copy", true, nullptr, true, ""},
      {"a save, the fresh file grown", true, GrowTheFreshFile, false, "Zarvo\\.Cfg\\.[A-Za-z0-9]{6}"},
      {"a fresh file, linked", false, LinkTheFreshFile, false, "Zarvo\\.Cfg\\.[A-Za-z0-9]{6}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.old_file) WriteFile("Zarvo.Cfg", kOldContent);
    const std::string named =
        *c.left == '\0' ? "" : std::string("zarvo-convert: could not remove '") + c.left + "': Input/output error\n";
    EXPECT_EXIT(
        {
          platform::InstallSignalHandlers("could not remove ");
          platform::FaultyFileSystem faulty;
          armed = &faulty;
          // A first backup's copy is made under the ".bak" name itself.
          faulty.Before(c.backup_copy ? Call::kCreateExclusive : Call::kCreateUnique,
                        FailTheFreshFilesStatus);
          if (c.backup_copy) faulty.Fail(Call::kLinkUnique, EPERM);
          meanwhile = c.change;
          platform::FoundFile target;
          const Failure refusal = Save(faulty, c.backup_copy ? Backup::kYes : Backup::kNo, target);
          if (refusal.ends_the_run) _exit(1);
          _exit(ExitCodeOf(refusal));
        },
        ExitedWithCode(EIO), "^" + named + "$");
    if (c.old_file) {
      EXPECT_EQ(ReadFile("Zarvo.Cfg"), kOldContent);
    }
    const std::vector<std::string> names = ListFolder();
    std::size_t fresh_left = 0;
    for (const std::string& name : names) {
      if (name.starts_with("Zarvo.Cfg.")) {
        ++fresh_left;
      } else if (name != "Zarvo.Cfg" && name != "other link") {
        ADD_FAILURE() << name;
      }
    }
    EXPECT_EQ(fresh_left, *c.left == '\0' ? 0u : 1u);
    for (const std::string& name : names) ASSERT_EQ(unlink(name.c_str()), 0);
  }
}

using ::testing::IsEmpty;

// A new file elsewhere: "new.cfg" in the folder "out", beside the board's Zarvo.Cfg,
// which is only read.
class ElsewhereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("Zarvo.Cfg", "1.02\r\nold\r\n");
    ASSERT_EQ(chmod("Zarvo.Cfg", 0664), 0);
    ASSERT_EQ(mkdir("out", 0755), 0);
    ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "Zarvo.Cfg", &read_), 0);
    ASSERT_EQ(platform::PosixFileSystem().OpenFolder("out", &output_.folder), 0);
    output_.folder_path = "out/";
    output_.name = "new.cfg";
  }

  // Writes "new" to out/new.cfg through `fs`; gives the failure.
  Failure Save(platform::FileSystem& fs = platform::PosixFileSystem()) {
    ReplacementFile file(fs);
    if (Failure failure = file.CreateElsewhere(output_, read_)) {
      return failure;
    }
    file.WriteText("new");
    return file.Commit();
  }

  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
  platform::FoundFile read_;
  platform::FoundFile output_;
};

TEST_F(ElsewhereTest, WritesTheNewFileAndLeavesTheOldOne) {
  const mode_t previous = umask(022);
  ASSERT_EQ(Save(), 0);
  umask(previous);
  EXPECT_EQ(ReadFile("out/new.cfg"), "new");
  EXPECT_EQ(testing::StatusOf("out/new.cfg").st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFile("Zarvo.Cfg"), "1.02\r\nold\r\n");
  EXPECT_THAT(ListFolder(), ElementsAre("Zarvo.Cfg", "out"));
}

// A name taken before the save or just before the rename: the same refusal, and no
// fresh file left.
TEST_F(ElsewhereTest, NameTakenIsRefusedWithNothingLeft) {
  WriteFile("out/new.cfg", "MINE");
  const Failure before = Save();
  EXPECT_EQ(before.kind, FailureKind::kNameTaken);
  EXPECT_EQ(before.about, About::kOutput);
  EXPECT_EQ(ReadFile("out/new.cfg"), "MINE");
  ASSERT_EQ(unlink("out/new.cfg"), 0);
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kRenameNoReplace, EEXIST);
  const Failure appeared = Save(faulty);
  EXPECT_EQ(appeared.kind, FailureKind::kNameTaken);
  EXPECT_EQ(appeared.about, About::kOutput);
  EXPECT_THAT(ListFolder("out"), IsEmpty());
}

// The old file's group bits never reach another group.
TEST_F(ElsewhereTest, OtherGroupGetsNoGroupBits) {
  read_.status.group += 1;  // as if the old file had another group than a new one gets
  const mode_t previous = umask(0);
  ReplacementFile file(platform::PosixFileSystem());
  ASSERT_EQ(file.CreateElsewhere(output_, read_), 0);
  ASSERT_EQ(file.Commit(), 0);
  umask(previous);
  EXPECT_EQ(testing::StatusOf("out/new.cfg").st_mode & 07777, 0604u);
  EXPECT_FALSE(file.Kept().group_kept);
}

// An access list that cannot be listed, the old file's or the one the new file may have
// taken from its folder, counts as one whose mask the group bits would be.
// Whom the group bits would let in is not known while an access list cannot be looked
// for: the save is refused with the system's reason, about the file that could not be
// looked at, and nothing is left.
TEST_F(ElsewhereTest, UnlistedAccessListRefusesTheSave) {
  for (const int skip : {0, 1}) {  // the old file's list, then the new file's
    SCOPED_TRACE(skip);
    platform::FaultyFileSystem faulty;
    faulty.Fail(Call::kListAttributes, EIO, skip);
    const mode_t previous = umask(0);
    const Failure failure = Save(faulty);
    umask(previous);
    EXPECT_EQ(failure, EIO);
    EXPECT_FALSE(failure.ends_the_run);
    EXPECT_EQ(failure.about, skip == 0 ? About::kConfig : About::kOutput);
    EXPECT_THAT(ListFolder("out"), IsEmpty());
  }
}

// Until the group bits are given, the fresh file has none: a descriptor opened by a
// member of some other group before its group was known would keep that access.
mode_t fresh_mode_before_the_bits = 0;
void NoteTheFreshFilesMode() {
  const std::vector<std::string> names = ListFolder("out");
  ASSERT_EQ(names.size(), 1u);
  fresh_mode_before_the_bits = testing::StatusOf("out/" + names[0]).st_mode & 07777;
}

TEST_F(ElsewhereTest, GroupBitsComeOnlyOnceTheGroupIsKnown) {
  platform::FaultyFileSystem faulty;
  faulty.Before(Call::kChangeMode, NoteTheFreshFilesMode);
  const mode_t previous = umask(0);
  ASSERT_EQ(Save(faulty), 0);
  umask(previous);
  EXPECT_EQ(fresh_mode_before_the_bits, 0604u);
  EXPECT_EQ(testing::StatusOf("out/new.cfg").st_mode & 07777, 0664u);
}

TEST_F(ElsewhereTest, FailuresAreAboutTheNewFile) {
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kCreateUnique, EACCES);
  EXPECT_EQ(Save(faulty).about, About::kOutput);
  // The new file's group, looked at before it gets the group bits.
  platform::FaultyFileSystem unseen;
  unseen.Fail(Call::kStatusOf, EIO, 1);
  const Failure unseen_group = Save(unseen);
  EXPECT_EQ(unseen_group, EIO);
  EXPECT_EQ(unseen_group.about, About::kOutput);
  EXPECT_THAT(ListFolder("out"), IsEmpty());
  EXPECT_EXIT(
      {
        platform::FaultyFileSystem failing;
        failing.Fail(Call::kRenameNoReplace, EIO);
        testing::EndAsTheDriverWould(Save(failing),
                                     {.config = "out/new.cfg", .config_exists = false});
      },
      ExitedWithCode(EIO),
      "^Runtime error 005 at 0002:0006\\.\nzarvo-convert: could not rename "
      "'out/new\\.cfg\\.[A-Za-z0-9]{6}' to 'out/new\\.cfg': Input/output error; "
      "'out/new\\.cfg' was not created\n$");
  EXPECT_THAT(ListFolder("out"), IsEmpty());
}

// A stream takes the bytes as they come, a part at a time; one that fails ends the run
// with the report about the configuration file.
TEST(StreamTest, WritesEveryByteThroughShortWrites) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  platform::FaultyFileSystem faulty;
  faulty.StoreAtMost(7);
  {
    ReplacementFile file(faulty);
    file.WriteToStream(pipe_ends[1]);
    file.WriteText("2.00");
    file.EndLine();
    file.WriteText(std::string(1000, 'x'));
    ASSERT_EQ(file.Commit(), 0);
  }
  close(pipe_ends[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  EXPECT_EQ(got, "2.00\r\n" + std::string(1000, 'x'));
}

// Standard output that another program left non-blocking is waited for when it is full,
// as a blocking one would be: a reader that is a moment slow loses nothing, and the run
// does not take the pipe's EAGAIN for a failure.
TEST(StreamTest, FullNonBlockingPipeIsWaitedFor) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  if (fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096) < 0) GTEST_SKIP() << "the pipe's size cannot be set";
  const int capacity = fcntl(pipe_ends[1], F_GETPIPE_SZ);
  ASSERT_EQ(fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string content(22202, 'x');
  std::string got;
  // The reader starts once the pipe is full, so that the writer surely meets it full.
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int queued = 0; queued < capacity && std::chrono::steady_clock::now() < deadline;) {
      ioctl(pipe_ends[0], FIONREAD, &queued);
      std::this_thread::yield();
    }
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
  });
  {
    ReplacementFile file(platform::PosixFileSystem());
    file.WriteToStream(pipe_ends[1]);
    file.WriteText(content);
    EXPECT_EQ(file.Commit(), 0);
  }
  close(pipe_ends[1]);
  reader.join();
  close(pipe_ends[0]);
  EXPECT_EQ(got.size(), content.size());
}

TEST(StreamTest, FailedWriteEndsTheRun) {
  struct Case {
    int error;
    std::size_t store;
    const char* report;
  };
  const Case cases[] = {
      {EPIPE, static_cast<std::size_t>(-1), "032 at 0002:000B\\.\n.*: Broken pipe"},
      {0, 0, "028 at 0002:000B\\.\n.*: No space left on device"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          platform::FaultyFileSystem faulty;
          if (c.error != 0) faulty.Fail(Call::kWrite, c.error);
          faulty.StoreAtMost(c.store);
          ReplacementFile file(faulty);
          file.WriteToStream(STDOUT_FILENO);
          file.WriteText("2.00");
          testing::EndAsTheDriverWould(file.Commit(), {.config = "Zarvo.Cfg", .config_exists = false});
        },
        ExitedWithCode(c.error == 0 ? ENOSPC : c.error),
        std::string("^Runtime error ") + c.report + "; 'Zarvo\\.Cfg' was not created\n$");
  }
}

}  // namespace
}  // namespace zarvo
