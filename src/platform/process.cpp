#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvo::platform {

int OpenStandardStreams(bool* output_was_closed) {
  *output_was_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // open gives the lowest free number, which is this one. Standard output gets it
      // for reading only, so that every write there still fails as on a closed one.
      const int null = open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
      if (null != fd) return null < 0 ? errno : EBADF;
      if (fd == STDOUT_FILENO) *output_was_closed = true;
    }
  }
  return 0;
}

mode_t FileCreationMask() {
  // Reading it means setting it; nothing is made in between.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

int ChangeDirectory(const std::string& directory) {
  return chdir(directory.c_str()) < 0 ? errno : 0;
}

int OpenCurrentDirectory(int* fd) {
  *fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *fd < 0 ? errno : 0;
}

int ReturnToDirectory(int fd) { return fchdir(fd) < 0 ? errno : 0; }

std::string_view ErrorText(int error) { return std::strerror(error); }

std::string UserName(uid_t user) {
  char buffer[4096];
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}

}  // namespace zarvo::platform
