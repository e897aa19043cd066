#pragma once

// The file system calls that the program makes, behind one seam. The POSIX one is the
// default; tests put a double in its place that makes a chosen call fail, so that every
// failure path can be reached. Each call gives 0 on success or the errno value.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zarvo::platform {

struct FileStatus {
  bool exists = false;
  mode_t mode = 0;  // type and permission bits
  uid_t owner = 0;
  gid_t group = 0;
  off_t size = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a regular file (or a link to one) for reading, never blocking: a directory
  // gives EISDIR, and a FIFO, device or socket EINVAL.
  virtual int OpenForReading(const std::string& path, int* fd) = 0;
  // Reads up to `size` bytes; `*got` is 0 at the end of the file.
  virtual int Read(int fd, char* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes up to `size` bytes; `*written` may come back smaller without an error.
  virtual int Write(int fd, const char* data, std::size_t size, std::size_t* written) = 0;
  virtual int Close(int fd) = 0;

  // What the entry `path` is, links not followed; a missing entry is not an error.
  virtual int LinkStatus(const std::string& path, FileStatus* status) = 0;
  // What `path` leads to, links followed; a missing file is not an error.
  virtual int Status(const std::string& path, FileStatus* status) = 0;
  // The absolute path that `path` leads to once every link is followed.
  virtual int ResolveLinks(const std::string& path, std::string* resolved) = 0;
  // 0 when this process may write the existing file `path`.
  virtual int CheckWritable(const std::string& path) = 0;
  // The names in `directory`, in no order, without "." and "..".
  virtual int ListDirectory(const std::string& directory, std::vector<std::string>* names) = 0;
  // The permission bits a new file gets: 0666 less the umask.
  virtual mode_t NewFileMode() = 0;

  // Creates a file exclusively, never through a link, from `pattern`, a path that ends in
  // "XXXXXX"; those characters are replaced to give a name no other file has.
  virtual int CreateUnique(std::string* pattern, int* fd) = 0;
  virtual int Sync(int fd) = 0;
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int SyncDirectory(const std::string& directory) = 0;
  virtual int Remove(const std::string& path) = 0;
};

// The file system in use: the POSIX one unless a test put another in its place.
FileSystem& CurrentFileSystem();

// For tests: puts `file_system` in place of the one in use while the override lives.
class FileSystemOverride {
 public:
  explicit FileSystemOverride(FileSystem& file_system);
  ~FileSystemOverride();
  FileSystemOverride(const FileSystemOverride&) = delete;
  FileSystemOverride& operator=(const FileSystemOverride&) = delete;

 private:
  FileSystem* previous_;
};

// The POSIX file system.
FileSystem& PosixFileSystem();

}  // namespace zarvo::platform
