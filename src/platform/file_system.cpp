#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/would_block.h"

namespace zarvo::platform {
namespace {

// The system call is made as the argument, so errno is read right after it, before another call
// can overwrite it.
int ErrnoOf(int result) { return result < 0 ? errno : 0; }

// The folder of this process's descriptors in /proc, and the entry of `fd` there: a magic
// link that leads to the open file itself, whatever its name holds now.
constexpr char kDescriptors[] = "/proc/self/fd";
std::string DescriptorPath(int fd) { return std::string(kDescriptors) + "/" + std::to_string(fd); }

// Whether /proc/self/fd is the proc file system's folder of this process's descriptors:
// a tmpfs mounted on /proc could hold a planted self/fd/N. Looked at once: only a
// process that may mount can change what /proc is, and the look guards against a file
// planted there, not against such a process.
bool DescriptorsAreInProc() {
  static const bool in_proc = [] {
    struct statfs info;
    return statfs(kDescriptors, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
  }();
  return in_proc;
}

// A kernel without statx, or a sandbox that refuses it, tells nothing of a mount point:
// the file is taken as it was before there was that look.
int UnlessStatxIsRefused(int error) {
  return error == ENOSYS || error == EPERM || error == EINVAL ? 0 : error;
}

// For a kernel that does not tell STATX_ATTR_MOUNT_ROOT: whether `entry`, of `folder`, is
// on another mount than its folder.
int IsMountedOver(int folder, const struct statx& entry, bool* mounted) {
  if ((entry.stx_mask & STATX_MNT_ID) == 0) return 0;
  struct statx holder;
  if (statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &holder) < 0) {
    return UnlessStatxIsRefused(errno);
  }
  *mounted = (holder.stx_mask & STATX_MNT_ID) != 0 && holder.stx_mnt_id != entry.stx_mnt_id;
  return 0;
}

void Fill(const struct stat& info, FileStatus* status) {
  status->exists = true;
  status->mode = info.st_mode;
  status->owner = info.st_uid;
  status->group = info.st_gid;
  status->size = info.st_size;
  status->links = info.st_nlink;
  status->device = info.st_dev;
  status->inode = info.st_ino;
  status->modified = info.st_mtim;
  status->changed = info.st_ctim;
}

// Replaces the trailing "XXXXXX" of `name` with random letters and digits.
void FillUnique(std::string* name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(std::rand());
  }
  // `name` must have at least six characters, or this unsigned subtraction wraps. "a-XXXXXX" has
  // 8, so places 2 to 7 are replaced; a random byte of 200 gives 200 % 62 = 14, the letter O. The
  // old characters are not looked at, so a retry can pass the same string again.
  const std::size_t start = name->size() - sizeof random;
  for (std::size_t i = 0; i < sizeof random; ++i) {
    (*name)[start + i] = kChars[random[i] % (sizeof kChars - 1)];
  }
}

// Links `from` (relative to `from_folder`, with linkat's `flags`) into `folder` under a
// name made from `*name` as CreateUnique makes one.
int LinkUniqueFrom(int from_folder, const std::string& from, int folder, std::string* name,
                   int flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    FillUnique(name);
    if (linkat(from_folder, from.c_str(), folder, name->c_str(), flags) == 0) return 0;
    // Only a taken name is worth another try; a different error would come back for the next name
    // too.
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

class Posix final : public FileSystem {
 public:
  // Opened for reading where it may be, so that its lock and its sync need no second
  // descriptor; else as a path only (a folder this process may search but not read).
  int OpenFolder(const std::string& path, Descriptor* folder) override {
    *folder = Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder->is_open() && errno == EACCES) {
      *folder = Descriptor(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return folder->is_open() ? 0 : errno;
  }

  int ResolvePath(const std::string& path, std::string* resolved) override {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) return errno;
    *resolved = buffer;
    return 0;
  }

  int OpenEntry(int folder, const std::string& name, Descriptor* entry) override {
    *entry = Descriptor(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return entry->is_open() ? 0 : errno;
  }

  int OpenThrough(int entry, Descriptor* file) override {
    if (!DescriptorsAreInProc()) return EOPNOTSUPP;
    // Followed, as it must be: O_NOFOLLOW would refuse the magic link.
    *file = Descriptor(open(DescriptorPath(entry).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    return file->is_open() ? 0 : errno;
  }

  int OpenForReading(int folder, const std::string& name, Descriptor* file) override {
    // O_NONBLOCK only for the open, so that nothing is waited for there; the file is
    // then read as any other.
    *file = Descriptor(
        openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!file->is_open()) return errno;
    // F_SETFL sets the status flags as a whole, so they are read first and only O_NONBLOCK is
    // taken out.
    const int flags = fcntl(file->get(), F_GETFL);
    if (flags < 0 || fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
    return 0;
  }

  int Read(int fd, off_t offset, char* buffer, std::size_t size, std::size_t* got) override {
    ssize_t result;
    do result = pread(fd, buffer, size, offset);
    while (result < 0 && errno == EINTR);
    *got = result < 0 ? 0 : static_cast<std::size_t>(result);
    return result < 0 ? errno : 0;
  }

  int Write(int fd, const char* data, std::size_t size, std::size_t* written) override {
    ssize_t result;
    do {
      result = write(fd, data, size);
    } while (result < 0 && WriteAgainAfterWaiting(fd, errno));
    *written = result < 0 ? 0 : static_cast<std::size_t>(result);
    return result < 0 ? errno : 0;
  }

  // Not repeated on EINTR: Linux has freed the number by then, and a second close could hit a file
  // opened since.
  int Close(int fd) override { return ErrnoOf(close(fd)); }

  int StatusAt(int folder, const std::string& name, FileStatus* status) override {
    *status = FileStatus{};
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) < 0) {
      // The status was reset above, so a missing entry comes back as success with `exists` false.
      return errno == ENOENT ? 0 : errno;
    }
    Fill(info, status);
    return 0;
  }

  int StatusOf(int fd, FileStatus* status) override {
    *status = FileStatus{};
    struct stat info;
    if (fstat(fd, &info) < 0) return errno;
    Fill(info, status);
    return 0;
  }

  int VisitNames(int folder, const std::function<void(std::string_view)>& visit) override {
    // A folder opened for lookups alone (O_PATH) cannot be read: it is opened for reading.
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      const int error = errno;
      close(fd);
      return error;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") visit(name);
      errno = 0;
    }
    const int error = errno;
    closedir(dir);
    return error;
  }

  int CheckWritable(int folder, const std::string& name) override {
    // AT_EACCESS asks for the effective user and group; without it the real ones would be checked.
    return ErrnoOf(faccessat(folder, name.c_str(), W_OK, AT_EACCESS));
  }

  int FlagsAt(int folder, const std::string& name, InodeFlags* flags) override {
    *flags = InodeFlags{};
    struct statx entry;
    if (statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &entry) <
        0) {
      return errno == ENOENT ? 0 : UnlessStatxIsRefused(errno);
    }
    const auto has = [&entry](std::uint64_t flag) {
      return (entry.stx_attributes_mask & entry.stx_attributes & flag) != 0;
    };
    flags->immutable = has(STATX_ATTR_IMMUTABLE);
    flags->append_only = has(STATX_ATTR_APPEND);
    if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
      flags->mount_point = has(STATX_ATTR_MOUNT_ROOT);
      return 0;
    }
    return IsMountedOver(folder, entry, &flags->mount_point);
  }

  int LockFolder(int folder, Descriptor* lock) override {
    // EBADF: a folder opened as a path only (O_PATH), which takes no lock; it is opened
    // for reading, where it may be.
    if (flock(folder, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EBADF) return errno;
    Descriptor opened(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.is_open()) return errno;
    if (flock(opened.get(), LOCK_EX | LOCK_NB) < 0) return errno;
    *lock = std::move(opened);
    return 0;
  }

  uid_t EffectiveUser() override { return geteuid(); }

  // O_EXCL makes the creation itself the test for a free name, so there is no gap between looking
  // and creating. The process's umask still takes bits away from `mode`.
  int CreateUnique(int folder, std::string* name, mode_t mode, int* fd) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      FillUnique(name);
      *fd =
          openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (*fd >= 0) return 0;
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int CreateExclusive(int folder, const std::string& name, mode_t mode, int* fd) override {
    *fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return *fd >= 0 ? 0 : errno;
  }

  int Sync(int fd) override { return ErrnoOf(fsync(fd)); }

  // A change of owner can clear the set-user-ID and set-group-ID bits, so a caller that wants them
  // kept calls ChangeMode afterwards.
  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    return ErrnoOf(fchown(fd, owner, group));
  }

  int ChangeMode(int fd, mode_t mode) override { return ErrnoOf(fchmod(fd, mode)); }

  int CopyAccessAcl(int from, int to) override {
    const ssize_t size = from >= 0 ? fgetxattr(from, kAccessAclAttribute, nullptr, 0) : -1;
    if (size < 0) {
      if (from >= 0 && errno != ENODATA && errno != ENOTSUP) return errno;
      // No ACL to copy: one that the fresh file inherited from the folder goes, so that
      // the permission bits alone decide, as they did for the old file. Looked for first,
      // as mostly there is none: a removal is a change that the file system journals.
      int error = fgetxattr(to, kAccessAclAttribute, nullptr, 0) < 0 ? errno : 0;
      if (error == 0) error = ErrnoOf(fremovexattr(to, kAccessAclAttribute));
      return error == ENODATA || error == ENOTSUP ? 0 : error;
    }
    std::vector<char> acl(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, kAccessAclAttribute, acl.data(), acl.size());
    if (got < 0) return errno;
    return ErrnoOf(
        fsetxattr(to, kAccessAclAttribute, acl.data(), static_cast<std::size_t>(got), 0));
  }

  int ListAttributes(int fd, std::string* names) override {
    for (;;) {
      const ssize_t size = flistxattr(fd, nullptr, 0);
      if (size < 0) {
        names->clear();
        return errno;
      }
      names->resize(static_cast<std::size_t>(size));
      if (size == 0) return 0;
      const ssize_t got = flistxattr(fd, names->data(), names->size());
      if (got >= 0) {
        names->resize(static_cast<std::size_t>(got));
        return 0;
      }
      if (errno != ERANGE) return errno;  // ERANGE: the list grew meanwhile
    }
  }

  int CopyAttribute(int from, int to, const std::string& name) override {
    std::string value;
    for (;;) {
      const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
      if (size < 0) return errno;
      value.resize(static_cast<std::size_t>(size));
      const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        break;
      }
      if (errno != ERANGE) return errno;  // ERANGE: the value grew meanwhile
    }
    // Flags of 0 create the attribute or replace one that `to` already has.
    return ErrnoOf(fsetxattr(to, name.c_str(), value.data(), value.size(), 0));
  }

  int Rename(int folder, const std::string& from, const std::string& to) override {
    return ErrnoOf(renameat(folder, from.c_str(), folder, to.c_str()));
  }

  int RenameNoReplace(int folder, const std::string& from, const std::string& to) override {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: a hard link never replaces anything either.
    // Where the old name cannot then be removed, the link is taken back, so that the
    // call either renamed or did nothing.
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) < 0) {
      return TakesNoLink(errno) ? EOPNOTSUPP : errno;
    }
    if (unlinkat(folder, from.c_str(), 0) == 0) return 0;
    const int error = errno;
    unlinkat(folder, to.c_str(), 0);
    return error;
  }

  int RenameExchange(int folder, const std::string& a, const std::string& b) override {
    return ErrnoOf(renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE));
  }

  int LinkUnique(int fd, int folder, std::string* name) override {
    // A descriptor is linked directly only with CAP_DAC_READ_SEARCH (ENOENT without it);
    // an unprivileged process goes through /proc, which a chroot may not have.
    int error = LinkUniqueFrom(fd, "", folder, name, AT_EMPTY_PATH);
    if (error != ENOENT) return error;
    return LinkUniqueFrom(AT_FDCWD, DescriptorPath(fd), folder, name, AT_SYMLINK_FOLLOW);
  }

  int LinkNameUnique(int folder, const std::string& from, std::string* name) override {
    // Without AT_SYMLINK_FOLLOW, a `from` that is a symbolic link is linked itself, not its
    // target.
    return LinkUniqueFrom(folder, from, folder, name, 0);
  }

  int CopyContent(int from, int to) override {
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
      const ssize_t got = pread(from, buffer, sizeof buffer, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return got < 0 ? errno : 0;
      offset += got;
      bool full = false;
      const int error = WriteAllToFile(*this, to, buffer, static_cast<std::size_t>(got), &full);
      // A copy that met a full disk says so even where the file system gave no reason.
      if (full && error == 0) return ENOSPC;
      if (error != 0) return error;
    }
  }

  int SyncDirectory(int folder) override {
    // EBADF: a folder opened as a path only (O_PATH), which cannot be synced.
    if (fsync(folder) == 0) return 0;
    if (errno != EBADF) return errno;
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    const int error = ErrnoOf(fsync(fd));
    close(fd);
    return error;
  }

  int Remove(int folder, const std::string& name) override {
    return ErrnoOf(unlinkat(folder, name.c_str(), 0));
  }
};

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Moving an object to itself would otherwise close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

bool SameFile(const FileStatus& a, const FileStatus& b) {
  // Two missing entries both have device 0 and inode 0, so without the `exists` tests they would
  // count as one file.
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool TakesNoLink(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV;
}

bool SameContent(const FileStatus& a, const FileStatus& b) {
  return SameFile(a, b) && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

// Identity is not checked: statuses of two different files can match here, so SameFile has to be
// asked separately.
bool SameChangeTime(const FileStatus& a, const FileStatus& b) {
  return a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

namespace {

// The clock the kernel stamps files with.
timespec FileClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool Earlier(const timespec& a, const timespec& b) {
  // Equal times are not earlier, so a file stamped in the current tick keeps StatusToReadBy
  // waiting.
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

int WriteAllToFile(FileSystem& fs, int fd, const char* data, std::size_t size, bool* full) {
  *full = false;
  while (size > 0) {
    std::size_t written = 0;
    const int error = fs.Write(fd, data, size, &written);
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
      *full = true;
      return error;
    }
    if (error != 0) return error;
    if (written < size) {
      *full = true;
      std::size_t more = 0;
      return fs.Write(fd, data + written, size - written, &more);
    }
    data += written;
    size -= written;
  }
  return 0;
}

int StatusToReadBy(FileSystem& fs, int fd, FileStatus* status) {
  if (const int error = fs.StatusOf(fd, status)) return error;
  // A time in the future (a clock set back) is waited for a short while only.
  constexpr int kMostWaits = 50;
  constexpr timespec kWait{0, 1'000'000};
  bool waited = false;
  // The clock is read anew each round while the file's time stays as first taken. 50 waits of 1 ms
  // bound this to about 50 ms plus the sleeps' overrun.
  for (int wait = 0; wait < kMostWaits && !Earlier(status->modified, FileClockNow()); ++wait) {
    nanosleep(&kWait, nullptr);
    waited = true;
  }
  // An empty file may be one that its program has just truncated to write it anew, and
  // the truncation can hold the writer for a while: it is looked at again a little later.
  constexpr timespec kEmptyWait{0, 20'000'000};
  if (status->size == 0) {
    nanosleep(&kEmptyWait, nullptr);
    waited = true;
  }
  // After a wait the first status may be out of date, so it is taken again; without one it already
  // lies in a past tick.
  return waited ? fs.StatusOf(fd, status) : 0;
}

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

}  // namespace zarvo::platform
