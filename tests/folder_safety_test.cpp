// A board folder that other accounts can write, while root (or the operator) runs the
// program: whatever appears or changes there, no file outside the folder changes, nobody
// gains access to the configuration, no stray file is left, and the status tells the
// truth. Each case runs the built program and then checks the file system.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kQuestion = "[Y/N]\n";

// The file's access ACL as getfacl prints it, without the comment lines.
std::string AclOf(const std::string& path) {
  const std::string command = "getfacl --omit-header --absolute-names '" + path + "' 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  return text;
}

bool HasAccessAcl(const std::string& path) {
  return getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

void RunShell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// What another account does while the question waits for its key: the answer Y must
// never replace what it put there, nor the file a link of its leads to.
TEST(FolderSafetyTest, NameThatAppearsWhileTheQuestionWaitsIsLeftAlone) {
  struct Case {
    const char* what;
    void (*make)(const std::string& board, const std::string& outside);
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const std::string& board, const std::string& outside) {
         ASSERT_EQ(symlink(outside.c_str(), (board + "/Zarvo.Cfg").c_str()), 0);
       }},
      {"a real configuration file",
       [](const std::string& board, const std::string&) {
         WriteFile(board + "/Zarvo.Cfg", Fixture("board-102.cfg"));
       }},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    ScratchFolder elsewhere;
    const std::string outside = elsewhere / "shadow";
    WriteFile(outside, "root's own file\n");
    const Outcome outcome =
        RunProgram(board.path(), {.input = "y", .input_after = kQuestion, .at_input = [&] {
                                    c.make(board.path(), outside);
                                  }});
    EXPECT_THAT(outcome.out, HasSubstr("ERROR: Can't write the configuration file.\n")) << c.what;
    EXPECT_EQ(outcome.err,
              "zarvo-convert: Zarvo.Cfg: a file of that name appeared while the question waited\n")
        << c.what;
    EXPECT_EQ(outcome.status, 75) << c.what;
    EXPECT_EQ(ReadFile(outside), "root's own file\n") << c.what;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << c.what;
  }
}

// The old file's access ACL is the new file's; where it had none, an ACL that the fresh
// file would inherit from the folder's default ACL is not kept.
TEST(FolderSafetyTest, AccessControlListIsKeptExactly) {
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "needs setfacl and getfacl (Debian's acl package)";
  }
  {
    ScratchFolder board;
    const std::string file = board / "Zarvo.Cfg";
    WriteFile(file, Fixture("board-102.cfg"));
    chmod(file.c_str(), 0600);
    if (std::system(("setfacl -m u:65534:rw '" + file + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "the scratch folder's file system has no ACLs";
    }
    const std::string before = AclOf(file);
    const mode_t mode = StatusOf(file).st_mode;
    ASSERT_EQ(RunProgram(board.path()).status, 0);
    EXPECT_EQ(ReadFile(file), Fixture("board-102.expected"));
    EXPECT_EQ(AclOf(file), before);
    EXPECT_EQ(StatusOf(file).st_mode, mode);
  }
  {
    ScratchFolder board;
    const std::string file = board / "Zarvo.Cfg";
    WriteFile(file, Fixture("board-102.cfg"));
    chmod(file.c_str(), 0640);
    RunShell("setfacl -d -m u:65534:rwx '" + board.path() + "'");
    ASSERT_FALSE(HasAccessAcl(file));
    ASSERT_EQ(RunProgram(board.path()).status, 0);
    EXPECT_EQ(ReadFile(file), Fixture("board-102.expected"));
    EXPECT_FALSE(HasAccessAcl(file)) << AclOf(file);
    EXPECT_EQ(StatusOf(file).st_mode & 07777, 0640u);
  }
}

// A user who may write the folder but is not in the file's group cannot keep the group:
// the new file then keeps no group bits, and the run says so. One who does not own the
// file cannot keep its owner, and nothing is replaced.
TEST(FolderSafetyTest, GroupOrOwnerThatCannotBeKept) {
  constexpr uid_t kOperator = 12345;  // an account of no one, as root sets it up
  constexpr gid_t kOtherGroup = 4242;
  if (const std::string why = CannotRunAs(kOperator); !why.empty()) GTEST_SKIP() << why;
  {
    ScratchFolder board;
    const std::string file = board / "Zarvo.Cfg";
    WriteFile(file, Fixture("board-102.cfg"));
    ASSERT_EQ(chown(board.path().c_str(), kOperator, kOperator), 0);
    ASSERT_EQ(chown(file.c_str(), kOperator, kOtherGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const Outcome outcome = RunProgram(board.path(), {.unprivileged = true, .run_as = kOperator});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err,
              "zarvo-convert: Zarvo.Cfg: its group could not be kept; the new file has no group "
              "permissions\n"
              "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name was written as a "
              "semicolon\n");
    EXPECT_EQ(ReadFile(file), Fixture("board-102.expected"));
    const struct stat info = StatusOf(file);
    EXPECT_EQ(info.st_uid, kOperator);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
  // An owner with a name (nobody) and, most likely, one without (4242).
  for (const uid_t owner : {kNobody, static_cast<uid_t>(kOtherGroup)}) {
    ScratchFolder board;
    const std::string file = board / "Zarvo.Cfg";
    WriteFile(file, Fixture("board-102.cfg"));
    ASSERT_EQ(chmod(board.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(file.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    const Outcome outcome = RunProgram(board.path(), {.unprivileged = true, .run_as = kOperator});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.out, HasSubstr("ERROR: Can't write the configuration file.\n"));
    const passwd* account = getpwuid(owner);
    const std::string number = "user " + std::to_string(owner);
    const std::string shown =
        account == nullptr ? number : "'" + std::string(account->pw_name) + "' (" + number + ")";
    EXPECT_EQ(outcome.err, "zarvo-convert: Zarvo.Cfg: its owner, " + shown +
                               ", cannot be kept; run the program as that user or as root\n");
    EXPECT_EQ(ReadFile(file), Fixture("board-102.cfg"));
    EXPECT_EQ(StatusOf(file).st_uid, owner);
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
}

// The folder is read one name at a time: a folder of 100,000 entries costs no more
// memory than an empty one.
TEST(FolderSafetyTest, CrowdedFolderCostsNoMemory) {
  ScratchFolder board;
  const std::string filler(60, 'f');
  for (int entry = 0; entry < 100'000; ++entry) {
    const std::string name = board / (filler + std::to_string(entry));
    close(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  }
  WriteFile(board / "zarvo.cfg", Fixture("board-102.cfg"));
  // Measured right before, so that the peak the child inherits from this process until
  // it starts the program is the same in both runs.
  ScratchFolder empty;
  const long baseline = RunProgram(empty.path()).peak_memory_kb;
  const Outcome outcome = RunProgram(board.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(board / "zarvo.cfg"), Fixture("board-102.expected"));
  EXPECT_LT(outcome.peak_memory_kb, baseline + 1024) << "a listing of about 7 MB held whole";
}

// A folder that may be written and searched but not listed: a file under another case
// cannot be looked for, which is reported, never taken for no file at all; the exact
// name is still converted, the folder then not synced.
TEST(FolderSafetyTest, FolderThatCannotBeListed) {
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  {
    ScratchFolder board;
    WriteFile(board / "ZARVO.CFG", Fixture("board-102.cfg"));
    ASSERT_EQ(chmod(board.path().c_str(), 0333), 0);
    const Outcome outcome = RunProgram(board.path(), {.input = "y", .unprivileged = true});
    EXPECT_THAT(outcome.out, HasSubstr("ERROR: Can't read the configuration file.\n"));
    EXPECT_EQ(outcome.err, "zarvo-convert: cannot list '.': Permission denied\n");
    EXPECT_EQ(outcome.status, 13);
    ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("ZARVO.CFG"));
  }
  {
    // Named by the command line, the folder is named so.
    ScratchFolder top;
    ASSERT_EQ(mkdir((top / "d").c_str(), 0700), 0);
    ASSERT_EQ(chmod((top / "d").c_str(), 0333), 0);
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"d"}, .input = "y", .unprivileged = true});
    EXPECT_EQ(outcome.err, "zarvo-convert: cannot list 'd': Permission denied\n");
    EXPECT_EQ(outcome.status, 13);
  }
  {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    chmod((board / "Zarvo.Cfg").c_str(), 0666);
    ASSERT_EQ(chown((board / "Zarvo.Cfg").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(board.path().c_str(), 0333), 0);
    const Outcome outcome = RunProgram(board.path(), {.unprivileged = true});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
}

}  // namespace
}  // namespace zarvo::testing
