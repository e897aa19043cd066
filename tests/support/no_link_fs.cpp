// A FUSE file system for the program tests: the folder BACKING shown at MOUNTPOINT as it
// is, but without hard links (it has no link operation, so every link fails), as many
// FUSE file systems are. Renames with RENAME_EXCHANGE and RENAME_NOREPLACE go through.
//   no_link_fs BACKING MOUNTPOINT
// It stays in the foreground until MOUNTPOINT is unmounted.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Set once in main before the mount and only read after that. Being a descriptor, not a path, it
// still leads to the folder if the working directory changes or something is mounted over it.
int backing = -1;  // the backing folder, every path relative to it

// The path of `path` (which starts with "/") in the backing folder: "." for the root.
const char* In(const char* path) { return path[1] == '\0' ? "." : path + 1; }

// Turns a system call's result into what FUSE expects, 0 or a negated errno value: -1 with ENOENT,
// which is 2, gives -2. A count of bytes would be lost here, so Read and Write return theirs
// directly.
int Errno(int result) { return result < 0 ? -errno : 0; }

int GetAttr(const char* path, struct stat* info, struct fuse_file_info* file) {
  // With an open file, its descriptor is asked, which holds even if the name has since been moved
  // or removed.
  if (file != nullptr) return Errno(fstat(static_cast<int>(file->fh), info));
  return Errno(fstatat(backing, In(path), info, AT_SYMLINK_NOFOLLOW));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
            struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)file;
  (void)flags;
  // A fresh descriptor for each listing: the stream takes it over and closedir closes it, which
  // must not happen to `backing`.
  const int fd = openat(backing, In(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return -errno;
  }
  for (struct dirent* entry; (entry = readdir(folder)) != nullptr;) {
    // An offset of 0 tells libfuse to gather the whole listing in one pass, which is why the
    // offset asked for can be ignored.
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  closedir(folder);
  return 0;
}

int Open(const char* path, struct fuse_file_info* file) {
  const int fd = openat(backing, In(path), file->flags | O_NOFOLLOW);
  if (fd < 0) return -errno;
  // The descriptor travels in fh to the later calls on this open file and is owned by it until
  // Release closes it.
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, struct fuse_file_info* file) {
  const int fd = openat(backing, In(path), file->flags | O_CREAT | O_NOFOLLOW, mode);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
  (void)path;
  // Reads at the given offset without moving the descriptor's position; 0 at the end of the file
  // is a valid answer.
  const ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char* path, const char* data, size_t size, off_t offset,
          struct fuse_file_info* file) {
  (void)path;
  const ssize_t written = pwrite(static_cast<int>(file->fh), data, size, offset);
  return written < 0 ? -errno : static_cast<int>(written);
}

// FUSE calls this once for each open file, when its last reference goes, and ignores the result.
int Release(const char* path, struct fuse_file_info* file) {
  (void)path;
  close(static_cast<int>(file->fh));
  return 0;
}

int Fsync(const char* path, int data_only, struct fuse_file_info* file) {
  (void)path;
  return Errno(data_only ? fdatasync(static_cast<int>(file->fh))
                         : fsync(static_cast<int>(file->fh)));
}

// By default libfuse renames a file that is still open to a hidden name instead, through Rename,
// and unlinks it after the last close.
int Unlink(const char* path) { return Errno(unlinkat(backing, In(path), 0)); }

int Rename(const char* from, const char* to, unsigned int flags) {
  // The flags must go on: dropped, RENAME_NOREPLACE would overwrite its target and RENAME_EXCHANGE
  // would lose one of the two files.
  return Errno(renameat2(backing, In(from), backing, In(to), flags));
}

int Chmod(const char* path, mode_t mode, struct fuse_file_info* file) {
  if (file != nullptr) return Errno(fchmod(static_cast<int>(file->fh), mode));
  return Errno(fchmodat(backing, In(path), mode, 0));
}

int Chown(const char* path, uid_t owner, gid_t group, struct fuse_file_info* file) {
  // An id of -1 means leave it alone to FUSE and to fchown alike, so a change of group only passes
  // through as it is.
  if (file != nullptr) return Errno(fchown(static_cast<int>(file->fh), owner, group));
  return Errno(fchownat(backing, In(path), owner, group, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, struct fuse_file_info* file) {
  if (file != nullptr) return Errno(ftruncate(static_cast<int>(file->fh), size));
  // There is no truncate call relative to a folder descriptor, so the file is opened for it.
  const int fd = openat(backing, In(path), O_WRONLY | O_NOFOLLOW);
  if (fd < 0) return -errno;
  // Taken before close, which could change errno.
  const int error = Errno(ftruncate(fd, size));
  close(fd);
  return error;
}

int Utimens(const char* path, const struct timespec times[2], struct fuse_file_info* file) {
  if (file != nullptr) return Errno(futimens(static_cast<int>(file->fh), times));
  return Errno(utimensat(backing, In(path), times, AT_SYMLINK_NOFOLLOW));
}

int Mkdir(const char* path, mode_t mode) { return Errno(mkdirat(backing, In(path), mode)); }
int Rmdir(const char* path) { return Errno(unlinkat(backing, In(path), AT_REMOVEDIR)); }

fuse_operations Operations() {
  // The braces null every entry, and libfuse answers a null operation with an error. That is how
  // links fail: setting `link` would defeat the program's purpose. Symbolic links and extended
  // attributes are left out the same way.
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.fsync = Fsync;
  operations.unlink = Unlink;
  operations.rename = Rename;
  operations.chmod = Chmod;
  operations.chown = Chown;
  operations.truncate = Truncate;
  operations.utimens = Utimens;
  operations.mkdir = Mkdir;
  operations.rmdir = Rmdir;
  return operations;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // Opened before fuse_main, as the operations need it from the first request on.
  backing = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (backing < 0) return 2;
  // In the foreground, one thread; the kernel checks the permissions from the attributes.
  char foreground[] = "-f", one_thread[] = "-s", option[] = "-o";
  char permissions[] = "default_permissions";
  // Laid out like a command line, since fuse_main parses it: six arguments, then the closing null
  // pointer, which the count leaves out. They are arrays because fuse_main takes pointers to
  // non-const char.
  char* arguments[] = {argv[0], foreground, one_thread, option, permissions, argv[2], nullptr};
  const fuse_operations operations = Operations();
  return fuse_main(6, arguments, &operations, nullptr);
}
