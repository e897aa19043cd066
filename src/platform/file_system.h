#pragma once

// The file system calls that the program makes, behind one seam that the run passes
// down: `main` gives the POSIX one, tests a double that makes a chosen call fail, so that
// every failure path can be reached. Each call gives 0 on success or the errno value.
//
// A board folder may be writable by other accounts while root runs the program, so a
// file is named once: the driver's FindFile opens it and the folder that holds it, and
// from then on every call works relative to that folder's descriptor, or on the file's
// own. The calls here only make system calls; what they mean is decided above.

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zarvo::platform {

// The extended attribute that holds a file's access ACL.
inline constexpr char kAccessAclAttribute[] = "system.posix_acl_access";

// An open descriptor, closed when the object goes; -1 when there is none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct FileStatus {
  bool exists = false;
  mode_t mode = 0;  // type and permission bits
  uid_t owner = 0;
  gid_t group = 0;
  off_t size = 0;
  nlink_t links = 0;  // hard links
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};  // the status change time
};

// What statx says of an entry: its inode flags, and whether a mount is there. A flag is
// set only where the file system reports it (its bit in stx_attributes_mask) and the
// entry has it: where it is not reported, as on FUSE or NFS, nothing is known and the
// flag is false.
struct InodeFlags {
  bool immutable = false;    // chattr +i: no write, rename or removal, no new link
  bool append_only = false;  // chattr +a: writes only at the end; for a folder, entries
                             // may be added but none renamed or removed
  // A mount is there (a file bind-mounted over it, as containers give one), which no
  // rename can replace (EBUSY): told with STATX_ATTR_MOUNT_ROOT where the kernel has it,
  // else by the entry's mount id against its folder's; false where neither is known. A
  // device number is no sign: a bind mount within one file system keeps it, and
  // overlayfs changes it without a mount.
  bool mount_point = false;
};

// True when both name the same file.
bool SameFile(const FileStatus& a, const FileStatus& b);

// True for the errno values of a hard link that the file system, or the file at its
// link limit, does not take: EPERM, EOPNOTSUPP, EMLINK, and EXDEV, which a union file
// system gives for a link across its branches.
bool TakesNoLink(int error);
// True when both name the same file with the same size and modification time. The
// change time is not compared: a hard link made for a backup changes it.
bool SameContent(const FileStatus& a, const FileStatus& b);
// True when both have the same status change time.
bool SameChangeTime(const FileStatus& a, const FileStatus& b);

// A file as FindFile found it: the folder that holds it (the target's, when the name
// was a link), its name there, and the file itself, open for reading, with what it was
// when it was opened. Without a file, `folder` and `name` say where a fresh one goes,
// and `status` is what the entry of that name is (`exists` false for none at all).
struct FoundFile {
  Descriptor folder;
  // The folder's path for diagnostics, as a user could type it from the directory the
  // program was started in: FindFile gives the absolute path of a link target's folder,
  // and leaves it empty for the current folder, which only the caller knows how the
  // user named.
  std::string folder_path;
  std::string name;
  Descriptor file;
  FileStatus status;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens the folder at `path` (relative to the current folder) for the calls below that
  // work relative to a folder.
  virtual int OpenFolder(const std::string& path, Descriptor* folder) = 0;
  // The absolute path that `path` leads to once every link is followed (realpath).
  virtual int ResolvePath(const std::string& path, std::string* resolved) = 0;
  // Opens the entry `name` of `folder` as it is, without reading it (O_PATH): a link is
  // opened as the link, a FIFO or a device without any effect. StatusOf on it says what
  // the entry is; ENOENT when there is none.
  virtual int OpenEntry(int folder, const std::string& name, Descriptor* entry) = 0;
  // Opens for reading the file that `entry` (from OpenEntry) holds, through that
  // descriptor (/proc/self/fd), so that no name is looked up again and nothing put under
  // it meanwhile is opened. Call it for a regular file only. EOPNOTSUPP where /proc is
  // not the proc file system (a file system mounted there could lead anywhere) or is
  // missing: the caller then opens the name with OpenForReading.
  virtual int OpenThrough(int entry, Descriptor* file) = 0;
  // Opens the entry `name` of `folder` for reading, never through a link (ELOOP) and
  // without waiting at the open (a FIFO opens at once); the file is then read as any
  // other. What is opened may not be what was looked at a moment before.
  virtual int OpenForReading(int folder, const std::string& name, Descriptor* file) = 0;
  // Reads up to `size` bytes from `offset` on; `*got` is 0 at the end of the file. The
  // descriptor's own offset is left as it is, so that each reader starts where it likes.
  virtual int Read(int fd, off_t offset, char* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes up to `size` bytes; `*written` may come back smaller without an error. A
  // descriptor that would block is waited for: EAGAIN is never given.
  virtual int Write(int fd, const char* data, std::size_t size, std::size_t* written) = 0;
  virtual int Close(int fd) = 0;

  // What the entry `name` in `folder` is, links not followed; a missing entry is not an
  // error. `folder` may be AT_FDCWD.
  virtual int StatusAt(int folder, const std::string& name, FileStatus* status) = 0;
  virtual int StatusOf(int fd, FileStatus* status) = 0;
  // Gives each name in `folder` (AT_FDCWD: the current folder) but "." and ".." to
  // `visit`, in no order.
  virtual int VisitNames(int folder, const std::function<void(std::string_view)>& visit) = 0;
  // 0 when this process may write the existing entry `name` in `folder` ("." for the
  // folder itself).
  virtual int CheckWritable(int folder, const std::string& name) = 0;
  // The inode flags of the entry `name` in `folder` ("." for the folder itself, whose
  // `mount_point` means nothing here), links not followed, and whether a mount is there;
  // all false for a missing entry, or where statx is refused.
  virtual int FlagsAt(int folder, const std::string& name, InodeFlags* flags) = 0;
  // Takes an exclusive flock of `folder` without waiting, held until `folder` is closed,
  // the process ending included; for a folder opened as a path only (O_PATH), which
  // takes no lock, on a descriptor of it opened for reading, `*lock`, held until that is
  // closed. EWOULDBLOCK while another open of the folder holds it, EACCES for a folder
  // this process may not open for reading, ENOLCK, EOPNOTSUPP or EBADF where the file
  // system has no such locks.
  virtual int LockFolder(int folder, Descriptor* lock) = 0;
  virtual uid_t EffectiveUser() = 0;

  // Creates a file exclusively, never through a link, in `folder` from `*name`, which
  // ends in "XXXXXX": those characters are replaced to give a name no other file has.
  virtual int CreateUnique(int folder, std::string* name, mode_t mode, int* fd) = 0;
  // Creates the file `name` in `folder` exclusively, never through a link: EEXIST when
  // the name is taken.
  virtual int CreateExclusive(int folder, const std::string& name, mode_t mode, int* fd) = 0;
  virtual int Sync(int fd) = 0;
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  // Gives `to` the POSIX access ACL of `from`, or none when `from` has none or is -1.
  virtual int CopyAccessAcl(int from, int to) = 0;
  // The names of the extended attributes of `fd` that this process can see, each ended
  // by a NUL byte. ENOTSUP, with none, where the file system lists none: some FUSE ones
  // hold attributes all the same, an access ACL among them.
  virtual int ListAttributes(int fd, std::string* names) = 0;
  // Gives `to` the extended attribute `name` of `from`, with its value.
  virtual int CopyAttribute(int from, int to, const std::string& name) = 0;
  // Renames `from` over `to`, both in `folder`; a link at `to` is itself replaced.
  virtual int Rename(int folder, const std::string& from, const std::string& to) = 0;
  // Renames `from` to `to` only while there is no `to`: EEXIST otherwise. Where the file
  // system has neither such a rename nor hard links (many FUSE ones), EOPNOTSUPP, and
  // nothing was done.
  virtual int RenameNoReplace(int folder, const std::string& from, const std::string& to) = 0;
  // Swaps the entries `a` and `b` of `folder` in one step; ENOENT when either is missing,
  // EINVAL or ENOSYS where the file system cannot.
  virtual int RenameExchange(int folder, const std::string& a, const std::string& b) = 0;
  // Makes a new hard link of the open file `fd` in `folder`, named from `*name` as
  // CreateUnique names a file. EPERM, EOPNOTSUPP or EMLINK where the file system has no
  // hard links for it; ENOENT where this process cannot link a descriptor (no /proc and
  // no privilege to link it directly), or the file has no name left.
  virtual int LinkUnique(int fd, int folder, std::string* name) = 0;
  // The same for the entry `from` of `folder`, by its name: whatever that name holds now.
  virtual int LinkNameUnique(int folder, const std::string& from, std::string* name) = 0;
  // Copies all of the open file `from`, from its start, to the end of `to`.
  virtual int CopyContent(int from, int to) = 0;
  // Syncs the folder's entries to the disk. A folder this process may not open for
  // reading is not synced, which is no error: the rename is done all the same.
  virtual int SyncDirectory(int folder) = 0;
  virtual int Remove(int folder, const std::string& name) = 0;
};

// The status of the open file `fd`, taken where a later change of the file shows in its
// size or modification time. The kernel stamps files with a clock that ticks every few
// milliseconds, so a write in the tick of the last one leaves the time as it is: for a
// file modified in the current tick, this waits for the next one (a few milliseconds at
// most) and takes the status then, through `fs`.
int StatusToReadBy(FileSystem& fs, int fd, FileStatus* status);

// Writes all `size` bytes of `data` to the regular file `fd` through `fs`. A regular file
// stores less than it was given, or refuses with ENOSPC, EDQUOT or EFBIG, only at a full
// disk, a quota or the file size limit: `*full` is then set, and the errno value given is
// the one that says which, taken from the next write where the short one gave none (0
// where that gave none either). Gives 0 when all was written.
int WriteAllToFile(FileSystem& fs, int fd, const char* data, std::size_t size, bool* full);

// The POSIX file system.
FileSystem& PosixFileSystem();

}  // namespace zarvo::platform
