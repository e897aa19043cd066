/*
 * Each override but EffectiveUser asks Injected first and, Close aside, goes on to the POSIX
 * object only when that gives 0; any other value is returned as the call's error, with the output
 * arguments untouched. Injected applies the maps that a test filled in a fixed order: the action,
 * the raised signal, the sent signal, then the fault. The other settings act in one method each:
 * write_limit_ in Write, flags_ in FlagsAt, user_ in EffectiveUser. The skip counts are used up as
 * calls arrive, so what a call meets depends on the calls made before it through the same object.
 */
#include "support/faulty_file_system.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zarvo::platform {
namespace {

FileSystem& Posix() { return PosixFileSystem(); }

// Sends `signal_number` from a child process; it has come by the time this returns.
void SendFromAnotherProcess(int signal_number) {
  // Taken before the fork: in the child, getpid would give the child's own id.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    kill(parent, signal_number);
    // Not exit: the child has a copy of the test's atexit handlers and unwritten stdio output,
    // which exit would run and write a second time.
    _exit(0);
  }
  int status = 0;
  // The child's signal can break into this very wait, which then fails with EINTR if its handler
  // was set without SA_RESTART; waiting again makes sure the child is reaped.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// A failing call does nothing but report its error.
int FaultyFileSystem::Injected(Call call) {
  if (const auto action = actions_.find(call); action != actions_.end()) {
    // The action runs once, at the call that finds the count at 0: with a skip of 2, three calls
    // find 2, 1 and 0, the third runs it, and the next finds -1. The count is lowered before run
    // starts, so an action that makes the same call through this object does not start itself
    // again.
    if (action->second.skip-- == 0) action->second.run();
  }
  // Neither signal has a count: both go out at each such call, whether the fault below then fails
  // it or not. raise returns after the handler has run, unless the signal is blocked, so the call
  // already meets what the handler did.
  if (const auto signal = signals_.find(call); signal != signals_.end()) raise(signal->second);
  if (const auto sent = sent_.find(call); sent != sent_.end()) SendFromAnotherProcess(sent->second);
  const auto fault = faults_.find(call);
  if (fault == faults_.end()) return 0;
  // Unlike the action's count, this one stops at 0, so the fault lasts: with a skip of 2 and EIO,
  // two calls give 0 and the third and later ones give EIO, until Fail sets the entry anew.
  if (fault->second.skip > 0) {
    --fault->second.skip;
    return 0;
  }
  return fault->second.error;
}

int FaultyFileSystem::OpenFolder(const std::string& path, Descriptor* folder) {
  if (int e = Injected(Call::kOpenFolder)) return e;
  return Posix().OpenFolder(path, folder);
}
int FaultyFileSystem::ResolvePath(const std::string& path, std::string* resolved) {
  if (int e = Injected(Call::kResolvePath)) return e;
  return Posix().ResolvePath(path, resolved);
}
int FaultyFileSystem::OpenEntry(int folder, const std::string& name, Descriptor* entry) {
  if (int e = Injected(Call::kOpenEntry)) return e;
  return Posix().OpenEntry(folder, name, entry);
}
int FaultyFileSystem::OpenThrough(int entry, Descriptor* file) {
  if (int e = Injected(Call::kOpenThrough)) return e;
  return Posix().OpenThrough(entry, file);
}
int FaultyFileSystem::OpenForReading(int folder, const std::string& name, Descriptor* file) {
  if (int e = Injected(Call::kOpenForReading)) return e;
  return Posix().OpenForReading(folder, name, file);
}
int FaultyFileSystem::Read(int fd, off_t offset, char* buffer, std::size_t size,
                           std::size_t* got) {
  if (int e = Injected(Call::kRead)) return e;
  return Posix().Read(fd, offset, buffer, size, got);
}
int FaultyFileSystem::Write(int fd, const char* data, std::size_t size, std::size_t* written) {
  if (int e = Injected(Call::kWrite)) return e;
  // The limit holds for each call, not for the total: with 10, a write of 25 bytes hands on 10,
  // and the next call may hand on 10 more. Unset, it is the largest size_t, so min gives size.
  return Posix().Write(fd, data, std::min(size, write_limit_), written);
}
int FaultyFileSystem::Close(int fd) {
  if (int e = Injected(Call::kClose)) {
    Posix().Close(fd);  // a failed close still releases the descriptor
    return e;
  }
  return Posix().Close(fd);
}
int FaultyFileSystem::StatusAt(int folder, const std::string& name, FileStatus* status) {
  if (int e = Injected(Call::kStatusAt)) return e;
  return Posix().StatusAt(folder, name, status);
}
int FaultyFileSystem::StatusOf(int fd, FileStatus* status) {
  if (int e = Injected(Call::kStatusOf)) return e;
  return Posix().StatusOf(fd, status);
}
int FaultyFileSystem::VisitNames(int folder, const std::function<void(std::string_view)>& visit) {
  if (int e = Injected(Call::kVisitNames)) return e;
  return Posix().VisitNames(folder, visit);
}
int FaultyFileSystem::CheckWritable(int folder, const std::string& name) {
  if (int e = Injected(Call::kCheckWritable)) return e;
  return Posix().CheckWritable(folder, name);
}
int FaultyFileSystem::FlagsAt(int folder, const std::string& name, InodeFlags* flags) {
  if (int e = Injected(Call::kFlagsAt)) return e;
  // Looked up by name alone: the folder is not compared, and the real entry is not consulted. A
  // fault chosen for kFlagsAt comes before this answer.
  if (const auto given = flags_.find(name); given != flags_.end()) {
    *flags = given->second;
    return 0;
  }
  return Posix().FlagsAt(folder, name, flags);
}
int FaultyFileSystem::LockFolder(int folder, Descriptor* lock) {
  if (int e = Injected(Call::kLockFolder)) return e;
  return Posix().LockFolder(folder, lock);
}
uid_t FaultyFileSystem::EffectiveUser() {
  // The value -1 stands for no user set, since 0 is root and a test may ask for it. Only the
  // answer changes: the kernel still checks calls against the real user.
  return user_ != static_cast<uid_t>(-1) ? user_ : Posix().EffectiveUser();
}
int FaultyFileSystem::CreateUnique(int folder, std::string* name, mode_t mode, int* fd) {
  if (int e = Injected(Call::kCreateUnique)) return e;
  return Posix().CreateUnique(folder, name, mode, fd);
}
int FaultyFileSystem::CreateExclusive(int folder, const std::string& name, mode_t mode,
                                      int* fd) {
  if (int e = Injected(Call::kCreateExclusive)) return e;
  return Posix().CreateExclusive(folder, name, mode, fd);
}
int FaultyFileSystem::Sync(int fd) {
  if (int e = Injected(Call::kSync)) return e;
  return Posix().Sync(fd);
}
int FaultyFileSystem::ChangeOwner(int fd, uid_t owner, gid_t group) {
  if (int e = Injected(Call::kChangeOwner)) return e;
  return Posix().ChangeOwner(fd, owner, group);
}
int FaultyFileSystem::ChangeMode(int fd, mode_t mode) {
  if (int e = Injected(Call::kChangeMode)) return e;
  return Posix().ChangeMode(fd, mode);
}
int FaultyFileSystem::CopyAccessAcl(int from, int to) {
  if (int e = Injected(Call::kCopyAccessAcl)) return e;
  return Posix().CopyAccessAcl(from, to);
}
int FaultyFileSystem::ListAttributes(int fd, std::string* names) {
  if (int e = Injected(Call::kListAttributes)) return e;
  return Posix().ListAttributes(fd, names);
}
int FaultyFileSystem::CopyAttribute(int from, int to, const std::string& name) {
  if (int e = Injected(Call::kCopyAttribute)) return e;
  return Posix().CopyAttribute(from, to, name);
}
int FaultyFileSystem::Rename(int folder, const std::string& from, const std::string& to) {
  if (int e = Injected(Call::kRename)) return e;
  return Posix().Rename(folder, from, to);
}
int FaultyFileSystem::RenameNoReplace(int folder, const std::string& from, const std::string& to) {
  if (int e = Injected(Call::kRenameNoReplace)) return e;
  return Posix().RenameNoReplace(folder, from, to);
}
// Each kind of rename has its own Call, so a fault on this one leaves Rename and RenameNoReplace
// working.
int FaultyFileSystem::RenameExchange(int folder, const std::string& a, const std::string& b) {
  if (int e = Injected(Call::kRenameExchange)) return e;
  return Posix().RenameExchange(folder, a, b);
}
int FaultyFileSystem::LinkNameUnique(int folder, const std::string& from, std::string* name) {
  if (int e = Injected(Call::kLinkNameUnique)) return e;
  return Posix().LinkNameUnique(folder, from, name);
}
int FaultyFileSystem::LinkUnique(int fd, int folder, std::string* name) {
  if (int e = Injected(Call::kLinkUnique)) return e;
  return Posix().LinkUnique(fd, folder, name);
}
// The copy is made by the POSIX object itself, so write_limit_ and faults set for kRead or kWrite
// do not reach it; only kCopyContent does.
int FaultyFileSystem::CopyContent(int from, int to) {
  if (int e = Injected(Call::kCopyContent)) return e;
  return Posix().CopyContent(from, to);
}
int FaultyFileSystem::SyncDirectory(int folder) {
  if (int e = Injected(Call::kSyncDirectory)) return e;
  return Posix().SyncDirectory(folder);
}
int FaultyFileSystem::Remove(int folder, const std::string& name) {
  if (int e = Injected(Call::kRemove)) return e;
  return Posix().Remove(folder, name);
}

}  // namespace zarvo::platform
