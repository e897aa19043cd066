/*
 * Stands between a caller and the POSIX file system so that chosen calls fail or raise a signal on
 * demand. Each call that has a Call value first asks Injected, and a nonzero answer is returned in
 * place of the real result. The other calls are forwarded untouched. The faults, signals and write
 * limit set beforehand stay in force for the life of the object, and only the skip counts change
 * as calls are made.
 */
#include "platform/faulty_file_system.h"

#include <signal.h>

#include <algorithm>

namespace zarvo::platform {

// A failing call does nothing but report its error.
int FaultyFileSystem::Injected(Call call) {
  // Comes before the skip count is looked at, so the signal is raised on every such call,
  // including those let through.
  if (const auto signal = signals_.find(call); signal != signals_.end()) raise(signal->second);
  const auto fault = faults_.find(call);
  if (fault == faults_.end()) return 0;
  // With skip 2, the first two calls lower it to 1 and 0 and go through; the third and all later
  // ones fail, as the entry is never erased.
  if (fault->second.skip > 0) {
    --fault->second.skip;
    return 0;
  }
  return fault->second.error;
}

int FaultyFileSystem::OpenForReading(const std::string& path, int* fd) {
  if (int e = Injected(Call::kOpenForReading)) return e;
  return PosixFileSystem().OpenForReading(path, fd);
}
int FaultyFileSystem::Read(int fd, char* buffer, std::size_t size, std::size_t* got) {
  if (int e = Injected(Call::kRead)) return e;
  return PosixFileSystem().Read(fd, buffer, size, got);
}
int FaultyFileSystem::Write(int fd, const char* data, std::size_t size, std::size_t* written) {
  if (int e = Injected(Call::kWrite)) return e;
  // The limit holds for one call, not for the total: with a limit of 4, a write of 10 bytes passes
  // on 4, and a further call may store 4 more. The default, the largest size_t, leaves the size
  // alone.
  return PosixFileSystem().Write(fd, data, std::min(size, write_limit_), written);
}
int FaultyFileSystem::Close(int fd) {
  if (int e = Injected(Call::kClose)) {
    PosixFileSystem().Close(fd);  // a failed close still releases the descriptor
    return e;
  }
  return PosixFileSystem().Close(fd);
}
int FaultyFileSystem::LinkStatus(const std::string& path, FileStatus* status) {
  return PosixFileSystem().LinkStatus(path, status);
}
int FaultyFileSystem::Status(const std::string& path, FileStatus* status) {
  return PosixFileSystem().Status(path, status);
}
int FaultyFileSystem::ResolveLinks(const std::string& path, std::string* resolved) {
  return PosixFileSystem().ResolveLinks(path, resolved);
}
int FaultyFileSystem::CheckWritable(const std::string& path) {
  return PosixFileSystem().CheckWritable(path);
}
int FaultyFileSystem::ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  return PosixFileSystem().ListDirectory(directory, names);
}
mode_t FaultyFileSystem::NewFileMode() { return PosixFileSystem().NewFileMode(); }
int FaultyFileSystem::CreateUnique(std::string* pattern, int* fd) {
  // An injected failure returns before `pattern` and `fd` are touched, so both keep the caller's
  // values.
  if (int e = Injected(Call::kCreateUnique)) return e;
  return PosixFileSystem().CreateUnique(pattern, fd);
}
int FaultyFileSystem::Sync(int fd) {
  if (int e = Injected(Call::kSync)) return e;
  return PosixFileSystem().Sync(fd);
}
int FaultyFileSystem::ChangeOwner(int fd, uid_t owner, gid_t group) {
  if (int e = Injected(Call::kChangeOwner)) return e;
  return PosixFileSystem().ChangeOwner(fd, owner, group);
}
int FaultyFileSystem::ChangeMode(int fd, mode_t mode) {
  if (int e = Injected(Call::kChangeMode)) return e;
  return PosixFileSystem().ChangeMode(fd, mode);
}
int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int e = Injected(Call::kRename)) return e;
  return PosixFileSystem().Rename(from, to);
}
int FaultyFileSystem::SyncDirectory(const std::string& directory) {
  if (int e = Injected(Call::kSyncDirectory)) return e;
  return PosixFileSystem().SyncDirectory(directory);
}
int FaultyFileSystem::Remove(const std::string& path) { return PosixFileSystem().Remove(path); }

}  // namespace zarvo::platform
