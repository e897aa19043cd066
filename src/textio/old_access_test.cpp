#include "textio/old_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/faulty_file_system.h"
#include "support/found_file.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using platform::Call;

TEST(AttributeRuleTest, EachKindOfAttribute) {
  const std::pair<const char*, AttributeRule> cases[] = {
      {"user.comment", AttributeRule::kCopy},
      {"trusted.overlay.origin", AttributeRule::kCopy},
      {"security.SMACK64", AttributeRule::kCopy},
      {"security.selinux", AttributeRule::kCopyOrRefuse},
      // They describe the old bytes, which the new file does not have.
      {"security.ima", AttributeRule::kSkip},
      {"security.evm", AttributeRule::kSkip},
      {"security.capability", AttributeRule::kSkip},
      // The ACL is copied on its own, or dropped with a group that cannot be kept.
      {"system.posix_acl_access", AttributeRule::kSkip},
      {"system.nfs4_acl", AttributeRule::kSkip},
      {"security.selinux.x", AttributeRule::kCopy},
      {"user.security.ima", AttributeRule::kCopy},
  };
  for (const auto& [name, rule] : cases) EXPECT_EQ(RuleForAttribute(name), rule) << name;
}

// Gives "new" the access of "old", both in the current folder.
Failure GiveAccessOfOldToNew(KeptAccess* kept,
                                   platform::FileSystem& fs = platform::PosixFileSystem()) {
  platform::FoundFile old;
  EXPECT_EQ(testing::FindInCurrentFolder(fs, "old", &old), 0);
  platform::FoundFile fresh;
  EXPECT_EQ(testing::FindInCurrentFolder(fs, "new", &fresh), 0);
  return GiveOldAccess(fs, old, fresh.file.get(), kept);
}

class OldAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile("old", "old");
    testing::WriteFile("new", "new");
    if (setxattr("old", "user.board", "7", 1, 0) != 0) {
      GTEST_SKIP() << "needs a file system with user extended attributes";
    }
  }

  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

TEST_F(OldAccessTest, AttributesAreCarriedOverButNotTheOnesOfTheOldBytes) {
  const bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(setxattr("old", "trusted.board", "8", 1, 0), 0);
    ASSERT_EQ(setxattr("old", "security.ima", "9", 1, 0), 0);
  }
  KeptAccess kept;
  EXPECT_EQ(GiveAccessOfOldToNew(&kept).error, 0);
  EXPECT_TRUE(kept.unkept_attributes.empty());
  char value[4] = {};
  EXPECT_EQ(getxattr("new", "user.board", value, sizeof value), 1);
  EXPECT_EQ(value[0], '7');
  if (!root) return;
  EXPECT_EQ(getxattr("new", "trusted.board", value, sizeof value), 1);
  EXPECT_EQ(value[0], '8');
  EXPECT_LT(getxattr("new", "security.ima", value, sizeof value), 0);
}

// An attribute that cannot be set is listed, and the rest goes on; a SELinux label that
// cannot be set fails, since the new file could be readable where the old one was not.
TEST_F(OldAccessTest, AttributeThatCannotBeSet) {
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kCopyAttribute, EOPNOTSUPP);
  KeptAccess kept;
  EXPECT_EQ(GiveAccessOfOldToNew(&kept, faulty).error, 0);
  ASSERT_EQ(kept.unkept_attributes.size(), 1u);
  EXPECT_EQ(kept.unkept_attributes[0].name, "user.board");
  EXPECT_EQ(kept.unkept_attributes[0].error, EOPNOTSUPP);

  if (getuid() != 0) GTEST_SKIP() << "needs root to set a SELinux label";
  if (setxattr("old", "security.selinux", "board_t", 7, 0) != 0) {
    GTEST_SKIP() << "this file system takes no SELinux label";
  }
  KeptAccess labelled;
  const Failure failure = GiveAccessOfOldToNew(&labelled, faulty);
  EXPECT_EQ(failure.kind, FailureKind::kLabelNotKept);
  EXPECT_EQ(failure.error, EOPNOTSUPP);
  EXPECT_FALSE(failure.ends_the_run);
}

// A file system that lists no attributes (some FUSE ones) may still hold an ACL: it is
// asked for all the same, and kept.
TEST_F(OldAccessTest, AclIsKeptWhereAttributesCannotBeListed) {
  if (std::system("setfacl -m u:nobody:r old 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs setfacl and a file system with ACLs";
  }
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kListAttributes, ENOTSUP);
  KeptAccess kept;
  EXPECT_EQ(GiveAccessOfOldToNew(&kept, faulty), 0);
  EXPECT_GE(getxattr("new", "system.posix_acl_access", nullptr, 0), 0);
}

TEST_F(OldAccessTest, AttributesThatCannotBeListedFail) {
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kListAttributes, EIO);
  KeptAccess kept;
  const Failure failure = GiveAccessOfOldToNew(&kept, faulty);
  EXPECT_EQ(failure.error, EIO);
  EXPECT_EQ(failure.site, IoSite::kCopyAttribute);
}

// The new file's owner is looked at before it is changed: a look that fails is the
// owner's step that failed.
TEST(OldAccessFailureTest, NewFileThatCannotBeLookedAt) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("old", "old");
  testing::WriteFile("new", "new");
  platform::FoundFile old;
  ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "old", &old), 0);
  platform::FoundFile fresh;
  ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "new", &fresh), 0);
  platform::FaultyFileSystem faulty;
  faulty.Fail(Call::kStatusOf, EIO);
  KeptAccess kept;
  const Failure failure = GiveOldAccess(faulty, old, fresh.file.get(), &kept);
  EXPECT_EQ(failure, EIO);
  EXPECT_EQ(failure.site, IoSite::kChangeOwner);
}

// An owner that this process may not give (EPERM), or that its user namespace does not
// map (EINVAL), is an owner not kept, with the system's answer, and leaves the run to
// say so; any other failure of the change ends the run at its site.
TEST(OldAccessFailureTest, OwnerThatCannotBeGiven) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("old", "old");
  testing::WriteFile("new", "new");
  platform::FoundFile old;
  ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "old", &old), 0);
  old.status.owner += 1;  // another user's file, as far as the new one can tell
  platform::FoundFile fresh;
  ASSERT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), "new", &fresh), 0);
  for (const int error : {EPERM, EINVAL, EIO}) {
    platform::FaultyFileSystem faulty;
    faulty.Fail(Call::kChangeOwner, error);
    KeptAccess kept;
    const Failure failure = GiveOldAccess(faulty, old, fresh.file.get(), &kept);
    const bool not_kept = error != EIO;
    EXPECT_EQ(failure.Is(FailureKind::kOwnerNotKept), not_kept) << error;
    EXPECT_EQ(failure.error, error);
    EXPECT_EQ(failure.ends_the_run, !not_kept) << error;
  }
}

}  // namespace
}  // namespace zarvo
