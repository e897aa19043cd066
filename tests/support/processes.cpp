#include "support/processes.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/scratch_folder.h"

namespace zarvo::testing {
namespace {

// What /proc/PID/stat says after the command's name, which may hold anything:
// "S PPID ...", or empty when the process is gone.
std::string StatAfterName(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const std::string stat = ReadFile(path);
  const std::size_t name_end = stat.rfind(") ");
  return name_end == std::string::npos ? std::string() : stat.substr(name_end + 2);
}

// The system calls in which a process waits for a descriptor to take or give more.
bool IsAWaitForADescriptor(long call) {
  switch (call) {
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_ppoll:
    case SYS_pselect6:
    case SYS_read:
    case SYS_write:
    case SYS_writev:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& state, std::chrono::steady_clock::duration bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!state()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {

// The path that `link` leads to, or empty.
std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

pid_t ProcessWorkingIn(const std::string& folder, const std::string& executable) {
  char wanted[PATH_MAX];
  if (realpath(folder.c_str(), wanted) == nullptr) return -1;
  char program[PATH_MAX];
  if (!executable.empty() && realpath(executable.c_str(), program) == nullptr) return -1;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return -1;
  pid_t found = -1;
  while (const dirent* entry = readdir(processes)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string process = "/proc/" + std::to_string(pid);
    if (LinkTarget(process + "/cwd") != wanted) continue;
    if (executable.empty() || LinkTarget(process + "/exe") == program) found = pid;
  }
  closedir(processes);
  return found;
}

pid_t WaitForProcessIn(const std::string& folder) {
  pid_t found = -1;
  WaitUntil([&] { return (found = ProcessWorkingIn(folder)) > 0; });
  return found;
}

bool NoneWorksIn(const std::string& folder) {
  return WaitUntil([&] { return ProcessWorkingIn(folder) < 0; });
}

pid_t ParentOf(pid_t pid) {
  const std::string stat = StatAfterName(pid);
  return stat.size() > 2 ? std::atoi(stat.c_str() + 2) : -1;  // "S PPID"
}

char StateOf(pid_t pid) {
  const std::string stat = StatAfterName(pid);
  return stat.empty() ? '\0' : stat[0];
}

bool WaitForState(pid_t pid, char state) {
  return WaitUntil([&] { return StateOf(pid) == state; });
}

bool HasEnded(pid_t pid) {
  const char state = StateOf(pid);
  return state == '\0' || state == 'Z' || state == 'X';
}

bool BlockedInAWait(pid_t pid) {
  if (StateOf(pid) != 'S') return false;
  // "NUMBER ARGUMENTS...", "running", or "-1 ..." for a sleep outside a system call.
  const std::string call = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  if (call.empty() || !std::isdigit(static_cast<unsigned char>(call[0]))) {
    return call.empty();  // not readable here: the sleep alone tells
  }
  // Still asleep once its call was read: the call was not one it passed through.
  return IsAWaitForADescriptor(std::atol(call.c_str())) && StateOf(pid) == 'S';
}

}  // namespace zarvo::testing
