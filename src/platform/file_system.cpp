#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zarvo::platform {
namespace {

int ErrnoOf(int result) { return result < 0 ? errno : 0; }

void Fill(const struct stat& info, FileStatus* status) {
  status->exists = true;
  status->mode = info.st_mode;
  status->owner = info.st_uid;
  status->group = info.st_gid;
  status->size = info.st_size;
}

int StatusFrom(int result, const struct stat& info, FileStatus* status) {
  *status = FileStatus{};
  if (result < 0) return errno == ENOENT ? 0 : errno;
  Fill(info, status);
  return 0;
}

class Posix final : public FileSystem {
 public:
  int OpenForReading(const std::string& path, int* fd) override {
    // O_NONBLOCK, so that a FIFO opens at once and is then turned away.
    *fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (*fd < 0) return errno;
    struct stat info;
    int error = fstat(*fd, &info) < 0 ? errno : 0;
    if (error == 0 && !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
      close(*fd);
      *fd = -1;
    }
    return error;
  }

  int Read(int fd, char* buffer, std::size_t size, std::size_t* got) override {
    ssize_t result;
    do result = read(fd, buffer, size);
    while (result < 0 && errno == EINTR);
    *got = result < 0 ? 0 : static_cast<std::size_t>(result);
    return result < 0 ? errno : 0;
  }

  int Write(int fd, const char* data, std::size_t size, std::size_t* written) override {
    ssize_t result;
    do result = write(fd, data, size);
    while (result < 0 && errno == EINTR);
    *written = result < 0 ? 0 : static_cast<std::size_t>(result);
    return result < 0 ? errno : 0;
  }

  int Close(int fd) override { return ErrnoOf(close(fd)); }

  int LinkStatus(const std::string& path, FileStatus* status) override {
    struct stat info;
    const int result = lstat(path.c_str(), &info);
    return StatusFrom(result, info, status);
  }

  int Status(const std::string& path, FileStatus* status) override {
    struct stat info;
    const int result = stat(path.c_str(), &info);
    return StatusFrom(result, info, status);
  }

  int ResolveLinks(const std::string& path, std::string* resolved) override {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) return errno;
    *resolved = buffer;
    return 0;
  }

  int CheckWritable(const std::string& path) override {
    return ErrnoOf(faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS));
  }

  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return errno;
    names->clear();
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    const int error = errno;
    closedir(dir);
    return error;
  }

  mode_t NewFileMode() override {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }

  int CreateUnique(std::string* pattern, int* fd) override {
    // mkostemp creates with O_EXCL, which never follows a link, and with mode 0600.
    *fd = mkostemp(pattern->data(), O_CLOEXEC);
    return *fd < 0 ? errno : 0;
  }

  int Sync(int fd) override { return ErrnoOf(fsync(fd)); }

  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    return ErrnoOf(fchown(fd, owner, group));
  }

  int ChangeMode(int fd, mode_t mode) override { return ErrnoOf(fchmod(fd, mode)); }

  int Rename(const std::string& from, const std::string& to) override {
    return ErrnoOf(rename(from.c_str(), to.c_str()));
  }

  int SyncDirectory(const std::string& directory) override {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ErrnoOf(fsync(fd));
    close(fd);
    return error;
  }

  int Remove(const std::string& path) override { return ErrnoOf(unlink(path.c_str())); }
};

FileSystem* current = nullptr;

}  // namespace

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

FileSystem& CurrentFileSystem() { return current != nullptr ? *current : PosixFileSystem(); }

FileSystemOverride::FileSystemOverride(FileSystem& file_system) : previous_(current) {
  current = &file_system;
}

FileSystemOverride::~FileSystemOverride() { current = previous_; }

}  // namespace zarvo::platform
