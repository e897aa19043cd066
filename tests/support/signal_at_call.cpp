// Runs a program under ptrace and sends it a signal from this process, as kill(1) would,
// when it enters its Nth system call:
//   signal_at_call N SIGNAL PROGRAM [ARGUMENT]...
// The signal comes from another process (SI_USER), unlike strace's injection, which the
// kernel delivers as its own. It ends as the program did: its exit status, or 128 plus
// the signal that ended it. With N = 0 no signal is sent, and the numbers of the system
// calls the program made, one a line, go to the file that ZARVO_LIST_CALLS names.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void RunTraced(char** argv) {
  ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const long at = atol(argv[1]);
  const int signal_number = atoi(argv[2]);
  const pid_t child = fork();
  if (child == 0) RunTraced(argv + 3);
  int status = 0;
  waitpid(child, &status, 0);  // its SIGSTOP
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  bool started = false;  // counting starts with the program, after the exec
  std::vector<long> calls;
  for (;;) {
    if (waitpid(child, &status, 0) < 0) return 2;
    if (WIFEXITED(status)) break;
    if (WIFSIGNALED(status)) break;
    int pass_on = 0;
    const int stop = WSTOPSIG(status);
    long number = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      started = true;
    } else if (stop == (SIGTRAP | 0x80)) {
      if (started && EntersCall(child, &number)) {
        calls.push_back(number);
        if (static_cast<long>(calls.size()) == at) kill(child, signal_number);
      }
    } else {
      pass_on = stop;  // a signal on its way to the program, with its own siginfo
    }
    ptrace(PTRACE_SYSCALL, child, nullptr, pass_on);
  }
  if (at == 0) ListCalls(calls);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
