#include "support/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace zarvo::testing {
namespace {

constexpr auto kBound = std::chrono::seconds(30);

// The text of /proc/PID/stat after the command's name, which may hold anything:
// "S PPID ...", or "" when the process has gone.
std::string StatAfterName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(") ");
  return name_end == std::string::npos ? std::string() : stat.substr(name_end + 2);
}

template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

pid_t ProcessWorkingIn(const std::string& folder) {
  char wanted[PATH_MAX];
  if (realpath(folder.c_str(), wanted) == nullptr) return -1;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return -1;
  pid_t found = -1;
  while (dirent* entry = readdir(processes)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    char cwd[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    const ssize_t length = readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (length > 0 && std::string(cwd, static_cast<std::size_t>(length)) == wanted) found = pid;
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
  return stat.size() > 2 ? std::atoi(stat.c_str() + 2) : -1;
}

char StateOf(pid_t pid) {
  const std::string stat = StatAfterName(pid);
  return stat.empty() ? '\0' : stat[0];
}

bool WaitForState(pid_t pid, char state) {
  return WaitUntil([&] { return StateOf(pid) == state; });
}

}  // namespace zarvo::testing
