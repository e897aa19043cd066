// Runs a program under ptrace and sends it a signal from this process, as kill(1) would,
// when it enters its Nth system call:
//   signal_at_call N SIGNAL PROGRAM [ARGUMENT]...
// The signal comes from another process (SI_USER), unlike strace's injection, which the
// kernel delivers as its own. It ends as the program did: its exit status, or 128 plus
// the signal that ended it. With N = 0 no signal is sent, and the numbers of the system
// calls the program made, one a line, go to the file that ZARVO_LIST_CALLS names.
// The program's child processes are traced too: their calls count among the program's,
// and the signal still goes to the program itself, at whichever process's Nth call. With
// ZARVO_COUNT_CALL set to a system call's number, only the calls of that number count.
// With ZARVO_SEND_WITH=tgkill the signal goes to the program's main thread by tgkill
// (SI_TKILL), as a watchdog that aims at one thread sends it, instead of by kill.
// Where the program cannot be traced (a sandbox that refuses ptrace), it says why on
// standard error and ends with 125 before the program starts.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int kCannotTrace = 125;

[[noreturn]] void CannotTrace(const char* what) {
  fprintf(stderr, "zarvo_signal_at_call: %s: %s\n", what, strerror(errno));
  _exit(kCannotTrace);
}

// Untraced, the stop would wait for ever for a tracer's word.
[[noreturn]] void RunTraced(char** argv) {
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) CannotTrace("ptrace(PTRACE_TRACEME)");
  raise(SIGSTOP);
  execv(argv[0], argv);
  _exit(127);
}

bool EntersCall(pid_t child, long* number) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) return false;
  if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
  *number = static_cast<long>(info.entry.nr);
  return true;
}

void ListCalls(const std::vector<long>& calls) {
  const char* path = getenv("ZARVO_LIST_CALLS");
  if (path == nullptr) return;
  FILE* file = fopen(path, "w");
  if (file == nullptr) return;
  for (const long call : calls) fprintf(file, "%ld\n", call);
  fclose(file);
}

// Sends `signal_number` to `program` as ZARVO_SEND_WITH says: by kill, or by tgkill to
// its main thread.
void Send(pid_t program, int signal_number) {
  const char* with = getenv("ZARVO_SEND_WITH");
  if (with != nullptr && strcmp(with, "tgkill") == 0) {
    syscall(SYS_tgkill, program, program, signal_number);
  } else {
    kill(program, signal_number);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const long at = atol(argv[1]);
  const int signal_number = atoi(argv[2]);
  const char* only = getenv("ZARVO_COUNT_CALL");
  const long counted = only != nullptr ? atol(only) : -1;
  const pid_t child = fork();
  if (child < 0) CannotTrace("fork");
  if (child == 0) RunTraced(argv + 3);
  int status = 0;
  if (waitpid(child, &status, 0) != child) CannotTrace("waitpid");
  if (!WIFSTOPPED(status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 2;  // the child said why
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL | PTRACE_O_TRACEFORK |
                 PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE) != 0 ||
      ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) {
    const int error = errno;
    kill(child, SIGKILL);
    errno = error;
    CannotTrace("ptrace");
  }
  bool started = false;  // counting starts with the program, after the exec
  std::vector<long> calls;
  long seen_calls = 0;
  std::set<pid_t> traced = {child};
  for (;;) {
    const pid_t pid = waitpid(-1, &status, __WALL);
    if (pid < 0) return 2;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (pid == child) break;
      continue;
    }
    int pass_on = 0;
    const int stop = WSTOPSIG(status);
    long number = 0;
    if (traced.insert(pid).second && stop == SIGSTOP) {
      // A child process's first stop, made by the tracing itself.
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      started = true;
    } else if (status >> 16 != 0) {
      // A fork, vfork or clone: the new process is traced from its first stop on.
    } else if (stop == (SIGTRAP | 0x80)) {
      if (started && EntersCall(pid, &number)) {
        calls.push_back(number);
        if (counted < 0 || number == counted) ++seen_calls;
        if (seen_calls == at && (counted < 0 || number == counted)) Send(child, signal_number);
      }
    } else {
      pass_on = stop;  // a signal on its way to the program, with its own siginfo
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on);
  }
  if (at == 0) ListCalls(calls);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
