#pragma once

// A test double of the file system: it passes every call to the POSIX one, except a
// chosen call, which fails with a chosen errno value; every call of the seam but
// EffectiveUser, which cannot fail, can be chosen. Hand it to the run in place of the
// POSIX one. Only the tests link it.

#include <map>
#include <string>

#include "platform/file_system.h"

namespace zarvo::platform {

enum class Call {
  kOpenFolder,
  kResolvePath,
  kOpenEntry,
  kOpenThrough,
  kOpenForReading,
  kRead,
  kWrite,
  kClose,
  kStatusAt,
  kStatusOf,
  kVisitNames,
  kCheckWritable,
  kFlagsAt,
  kLockFolder,
  kCreateUnique,
  kCreateExclusive,
  kSync,
  kChangeOwner,
  kChangeMode,
  kCopyAccessAcl,
  kListAttributes,
  kCopyAttribute,
  kRename,
  kRenameNoReplace,
  kRenameExchange,
  kLinkUnique,
  kLinkNameUnique,
  kCopyContent,
  kSyncDirectory,
  kRemove,
};

class FaultyFileSystem final : public FileSystem {
 public:
  // Lets `skip` calls of `call` through, then fails every later one with `error`.
  void Fail(Call call, int error, int skip = 0) { faults_[call] = Fault{error, skip}; }
  // Raises `signal_number` in this process when `call` is made, before it is carried out.
  void Raise(Call call, int signal_number) { signals_[call] = signal_number; }
  // Has another process send `signal_number` to this one when `call` is made, before it
  // is carried out, as kill(1) or a watchdog would.
  void Send(Call call, int signal_number) { sent_[call] = signal_number; }
  // Runs `action` when `call` is made, before it is carried out, once `skip` calls have
  // gone through: a test's way to change the folder at a chosen moment.
  void Before(Call call, void (*action)(), int skip = 0) { actions_[call] = Action{action, skip}; }
  // Makes every write store at most `bytes` bytes, as a full disk does.
  void StoreAtMost(std::size_t bytes) { write_limit_ = bytes; }
  // Makes EffectiveUser give `user`, as if the process ran as that user.
  void RunAs(uid_t user) { user_ = user; }
  // Makes FlagsAt give `flags` for every entry called `name` ("." for a folder), as a
  // file system with such flags would, where the scratch folder's may have none.
  void Flag(const std::string& name, InodeFlags flags) { flags_[name] = flags; }

  int OpenFolder(const std::string& path, Descriptor* folder) override;
  int ResolvePath(const std::string& path, std::string* resolved) override;
  int OpenEntry(int folder, const std::string& name, Descriptor* entry) override;
  int OpenThrough(int entry, Descriptor* file) override;
  int OpenForReading(int folder, const std::string& name, Descriptor* file) override;
  int Read(int fd, off_t offset, char* buffer, std::size_t size, std::size_t* got) override;
  int Write(int fd, const char* data, std::size_t size, std::size_t* written) override;
  int Close(int fd) override;
  int StatusAt(int folder, const std::string& name, FileStatus* status) override;
  int StatusOf(int fd, FileStatus* status) override;
  int VisitNames(int folder, const std::function<void(std::string_view)>& visit) override;
  int CheckWritable(int folder, const std::string& name) override;
  int FlagsAt(int folder, const std::string& name, InodeFlags* flags) override;
  int LockFolder(int folder, Descriptor* lock) override;
  uid_t EffectiveUser() override;
  int CreateUnique(int folder, std::string* name, mode_t mode, int* fd) override;
  int CreateExclusive(int folder, const std::string& name, mode_t mode, int* fd) override;
  int Sync(int fd) override;
  int ChangeOwner(int fd, uid_t owner, gid_t group) override;
  int ChangeMode(int fd, mode_t mode) override;
  int CopyAccessAcl(int from, int to) override;
  int ListAttributes(int fd, std::string* names) override;
  int CopyAttribute(int from, int to, const std::string& name) override;
  int Rename(int folder, const std::string& from, const std::string& to) override;
  int RenameNoReplace(int folder, const std::string& from, const std::string& to) override;
  int RenameExchange(int folder, const std::string& a, const std::string& b) override;
  int LinkUnique(int fd, int folder, std::string* name) override;
  int LinkNameUnique(int folder, const std::string& from, std::string* name) override;
  int CopyContent(int from, int to) override;
  int SyncDirectory(int folder) override;
  int Remove(int folder, const std::string& name) override;

 private:
  struct Fault {
    int error;
    int skip;
  };
  struct Action {
    void (*run)();
    int skip;
  };
  // The errno value that `call` fails with this time, or 0 when it is let through.
  int Injected(Call call);

  std::map<Call, Fault> faults_;
  std::map<Call, int> signals_;
  std::map<Call, int> sent_;
  std::map<Call, Action> actions_;
  std::map<std::string, InodeFlags> flags_;
  std::size_t write_limit_ = static_cast<std::size_t>(-1);
  uid_t user_ = static_cast<uid_t>(-1);
};

}  // namespace zarvo::platform
