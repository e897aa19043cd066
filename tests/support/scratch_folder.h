#pragma once

// For tests, unit and whole-program alike: a fresh folder of a test's own, removed with
// everything in it afterwards, and small helpers to put files there and look at them.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zarvo::testing {

class ScratchFolder {
 public:
  enum Entering { kStayOutside, kEnter };

  // A fresh, empty folder under TMPDIR; with kEnter, also the current folder while the
  // object lives.
  explicit ScratchFolder(Entering entering = kStayOutside);
  // Goes back to the previous current folder, if it was entered, and removes this one,
  // also where a test took away its permissions.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;  // empty unless it was entered
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The names in `folder`, sorted.
std::vector<std::string> ListFolder(const std::string& folder = ".");
// What lstat says of `path`: a link is not followed. Throws when there is nothing there,
// which fails the test.
struct stat StatusOf(const std::string& path);
// Everything a run could change in `folder`, as text to compare before and after: each
// entry's name, type, mode, owner, size, inode, modification and status change times,
// and a regular file's bytes or a link's target; a folder's entries follow, one level
// down. A folder's own times are in it too: an entry made and removed again shows.
std::string FolderState(const std::string& folder);

// `bytes` with every CR taken out, as a Unix tool leaves a CR LF file.
std::string WithoutCr(std::string bytes);

// Makes this process leave no core file: a test that ends a child by a fault signal
// (SIGABRT) checks the folder afterwards, where a core file would be a stray file.
void ForbidCoreFiles();

// Gives each ignored signal its default action back, as a process that the handlers take
// over starts with: a test runner started as a shell's background job has SIGINT and
// SIGQUIT ignored, and the handlers leave an ignored signal ignored.
void StartWithDefaultSignalActions();

// Gives `path` the permission bits `mode`, set-id bits and all. Empty when it has them
// afterwards; otherwise why not, for GTEST_SKIP: a build sandbox may refuse the set-id
// bits (EPERM), and a file system may drop them.
std::string CannotGiveMode(const std::string& path, mode_t mode);

// The user nobody, whom the tests that act unprivileged use.
inline constexpr uid_t kNobody = 65534;

// Empty when a process can act as `user` here; otherwise why not, for GTEST_SKIP: that
// takes root, and a scratch folder that `user` can reach (a TMPDIR of mode 0700, as
// pam_tmpdir makes it, is not).
std::string CannotRunAs(uid_t user);

}  // namespace zarvo::testing
