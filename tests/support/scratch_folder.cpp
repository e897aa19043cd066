/*
 * Gives tests a temporary folder and the means to fill it, read it back and compare its state
 * before and after a run. The object makes the folder, may move the process into it, and undoes
 * both when it ends. The state text is built by recursion over lstat results, sorted names and
 * file contents. The remaining helpers change limits or signal actions for the whole process, or
 * try out a permission and return an empty string when it works.
 */
#include "support/scratch_folder.h"

#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zarvo::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(Entering entering) {
  std::string pattern = (fs::temp_directory_path() / "zarvo-test-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so the buffer must be writable and is
  // the path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (entering == kEnter) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Leaving comes first: otherwise the process would stay in a folder that no longer exists.
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      // The iterator opens a subfolder only when it advances, so access given here is in time for
      // the descent. Links are skipped because the change would reach their target, perhaps
      // outside this folder.
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads to the end instead of asking for a size, so /proc files work too; a file that cannot be
  // opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string EntryState(const std::string& path, const std::string& shown, int depth) {
  // The mode is decimal and includes the type bits: a regular file of 0644 shows as 33188.
  const struct stat info = StatusOf(path);
  std::string state = shown + " mode " + std::to_string(info.st_mode) + " owner " +
                      std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) +
                      " size " + std::to_string(info.st_size) + " inode " +
                      std::to_string(info.st_ino) + " mtime " +
                      std::to_string(info.st_mtim.tv_sec) + "." +
                      std::to_string(info.st_mtim.tv_nsec) + " ctime " +
                      std::to_string(info.st_ctim.tv_sec) + "." +
                      std::to_string(info.st_ctim.tv_nsec) + "\n";
  if (S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0) state += ReadFile(path) + "\n";
  if (S_ISLNK(info.st_mode)) state += "-> " + fs::read_symlink(path).string() + "\n";
  // The folder is depth 0, so "./a/b" at depth 2 still gets its line but is not opened. Listing
  // needs read permission and lstat on the names needs search permission; without either, the
  // recursion would throw.
  if (S_ISDIR(info.st_mode) && depth < 2 && access(path.c_str(), R_OK | X_OK) == 0) {
    for (const std::string& name : ListFolder(path)) {
      state += EntryState(path + "/" + name, shown + "/" + name, depth + 1);
    }
  }
  return state;
}

}  // namespace

std::string FolderState(const std::string& folder) { return EntryState(folder, ".", 0); }

struct stat StatusOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat failed: " + path);
  return info;
}

std::string WithoutCr(std::string bytes) {
  std::erase(bytes, '\r');
  return bytes;
}

void ForbidCoreFiles() {
  // The hard limit is 0 too, and children inherit both.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void StartWithDefaultSignalActions() {
  // Only ignored ones: a sanitizer's own handlers stay.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN &&
        (current.sa_flags & SA_SIGINFO) == 0) {
      signal(signal_number, SIG_DFL);
    }
  }
}

std::string CannotGiveMode(const std::string& path, mode_t mode) {
  char octal[16];
  std::snprintf(octal, sizeof octal, "0%o", static_cast<unsigned>(mode));
  if (chmod(path.c_str(), mode) != 0) {
    return std::string("chmod ") + octal + " is refused here: " + std::strerror(errno);
  }
  // The mask drops the type bits, 0104755 becoming 04755, so `mode` must lie within 07777 to
  // match.
  if ((StatusOf(path).st_mode & 07777) != mode) {
    return std::string("chmod ") + octal + " does not keep every bit here";
  }
  return {};
}

std::string CannotRunAs(uid_t user) {
  if (geteuid() != 0) return "needs root, to act as another user";
  const pid_t child = fork();
  if (child == 0) {
    // Done in a child since the change cannot be undone. Groups go first: after setuid the right
    // to change them is gone. `user` serves as the group id too.
    const bool reaches = setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0 &&
                         access(fs::temp_directory_path().c_str(), W_OK | X_OK) == 0;
    // _exit skips the exit handlers and buffered output copied from the parent.
    _exit(reaches ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return "user " + std::to_string(user) + " cannot reach the scratch folder " +
         fs::temp_directory_path().string();
}

}  // namespace zarvo::testing
