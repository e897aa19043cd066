#pragma once

// A test double of the file system: it passes every call to the POSIX one, except a
// chosen call, which fails with a chosen errno value. Put it in place with a
// FileSystemOverride.

#include <map>

#include "platform/file_system.h"

namespace zarvo::platform {

enum class Call {
  kOpenForReading,
  kRead,
  kWrite,
  kClose,
  kCreateUnique,
  kSync,
  kChangeOwner,
  kChangeMode,
  kRename,
  kSyncDirectory,
};

class FaultyFileSystem final : public FileSystem {
 public:
  // Lets `skip` calls of `call` through, then fails every later one with `error`.
  void Fail(Call call, int error, int skip = 0) { faults_[call] = Fault{error, skip}; }
  // Raises `signal_number` in this process when `call` is made, before it is carried out.
  void Raise(Call call, int signal_number) { signals_[call] = signal_number; }
  // Makes every write store at most `bytes` bytes, as a full disk does.
  void StoreAtMost(std::size_t bytes) { write_limit_ = bytes; }

  int OpenForReading(const std::string& path, int* fd) override;
  int Read(int fd, char* buffer, std::size_t size, std::size_t* got) override;
  int Write(int fd, const char* data, std::size_t size, std::size_t* written) override;
  int Close(int fd) override;
  int LinkStatus(const std::string& path, FileStatus* status) override;
  int Status(const std::string& path, FileStatus* status) override;
  int ResolveLinks(const std::string& path, std::string* resolved) override;
  int CheckWritable(const std::string& path) override;
  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override;
  mode_t NewFileMode() override;
  int CreateUnique(std::string* pattern, int* fd) override;
  int Sync(int fd) override;
  int ChangeOwner(int fd, uid_t owner, gid_t group) override;
  int ChangeMode(int fd, mode_t mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& directory) override;
  int Remove(const std::string& path) override;

 private:
  struct Fault {
    int error;
    int skip;
  };
  // The errno value that `call` fails with this time, or 0 when it is let through.
  int Injected(Call call);

  std::map<Call, Fault> faults_;
  std::map<Call, int> signals_;
  std::size_t write_limit_ = static_cast<std::size_t>(-1);
};

}  // namespace zarvo::platform
