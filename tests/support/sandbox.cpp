// Runs a program as a build sandbox or a container would, one that refuses what the
// tests need only here and there:
//   sandbox PROGRAM [ARGUMENT]...
// A seccomp filter, which the program and every process it starts inherit, makes ptrace
// fail with EPERM (so no process can be traced: no strace, no signal at a chosen call),
// and so does chmod, fchmod or fchmodat (fchmodat2 too) with a set-user-ID or
// set-group-ID bit in its mode; every other call goes through. The program then runs in
// place of this one. Ends with 126 when the filter cannot be set, 127 when the program
// cannot be run, saying why on standard error.

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the sandbox knows the system calls of x86-64 and AArch64 only"
#endif

// fchmodat2 came with Linux 6.6, after the headers of many a build machine; it has the
// same number on every architecture.
constexpr unsigned kFchmodat2 = 452;
constexpr unsigned kSetIdBits = S_ISUID | S_ISGID;

constexpr unsigned kNumber = offsetof(seccomp_data, nr);
constexpr unsigned kArchitectureField = offsetof(seccomp_data, arch);
// The low 32 bits of an argument, which hold a mode (little-endian).
constexpr unsigned LowWordOf(unsigned argument) {
  return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * argument);
}

constexpr sock_filter Load(unsigned offset) {
  return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}
constexpr sock_filter Return(unsigned action) { return BPF_STMT(BPF_RET | BPF_K, action); }
// Skips `skip` instructions unless the loaded word equals `value`.
constexpr sock_filter UnlessEqualSkip(unsigned value, unsigned char skip) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skip);
}
constexpr sock_filter Refuse() { return Return(SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)); }
constexpr sock_filter Allow() { return Return(SECCOMP_RET_ALLOW); }

// For a call of number `call` whose mode is argument `argument`: refused when the mode
// has a set-id bit. Five instructions.
#define REFUSE_SET_ID_MODE(call, argument)                               \
  Load(kNumber), UnlessEqualSkip(call, 3), Load(LowWordOf(argument)),    \
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kSetIdBits, 0, 1), Refuse()

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT]...\n", argv[0]);
    return 2;
  }
  sock_filter filter[] = {
      // A call of another architecture's numbering (x32, say) is let through: this is a
      // test's stand-in for a sandbox, not a wall.
      Load(kArchitectureField),
      UnlessEqualSkip(kArchitecture, 1),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      Allow(),
      Load(kNumber),
      UnlessEqualSkip(SYS_ptrace, 1),
      Refuse(),
#ifdef SYS_chmod
      REFUSE_SET_ID_MODE(SYS_chmod, 1),
#endif
      REFUSE_SET_ID_MODE(SYS_fchmod, 1),
      REFUSE_SET_ID_MODE(SYS_fchmodat, 2),
      REFUSE_SET_ID_MODE(kFchmodat2, 2),
      Allow(),
  };
  const sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                              filter};
  // Without it only root may set a filter; it also keeps a set-user-ID program from
  // gaining anything, as a sandbox does.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "sandbox: cannot set the seccomp filter: %s\n", std::strerror(errno));
    return 126;
  }
  execvp(argv[1], argv + 1);
  std::fprintf(stderr, "sandbox: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
