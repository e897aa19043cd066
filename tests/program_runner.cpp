#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/processes.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto kTimeLimit = std::chrono::seconds(20);
// Only a failure's bound: a busy machine may be slow to show a prompt.
constexpr auto kShellWaitLimit = std::chrono::seconds(30);

// Every program test needs the program: where it cannot be run, each fails at once with
// the reason, instead of with status 127 from the exec.
class ProgramToRun : public ::testing::Environment {
 public:
  ProgramToRun() { ProgramBinary(); }  // made at the start, in the starting folder
  void SetUp() override {
    if (const std::string why = ProgramNotRunnable(); !why.empty()) FAIL() << why;
  }
};

[[maybe_unused]] ::testing::Environment* const kProgramToRun =
    ::testing::AddGlobalTestEnvironment(new ProgramToRun);

int ExitStatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + WTERMSIG(wait_status);
}

// A child starts with every signal at its default and none blocked, whatever the test
// runner inherited (a script's background job ignores SIGINT and SIGQUIT), and may leave
// a core file, so that a test sees whether the program leaves one.
void PrepareChild() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    signal(signal_number, SIG_DFL);  // fails harmlessly for SIGKILL, SIGSTOP and glibc's own
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  rlimit core;
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
  }
}

[[noreturn]] void Exec(const std::string& binary, const std::vector<std::string>& arguments) {
  std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

// The settings a pseudo-terminal starts with.
// The settings a pseudo-terminal has when it is opened with `wanted`, or with the
// defaults when that is null.
termios NewTerminalSettings(const termios* wanted = nullptr) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, wanted, nullptr) != 0) throw std::runtime_error("openpty");
  termios settings;
  tcgetattr(slave, &settings);
  close(slave);
  close(master);
  return settings;
}

// The descriptor the program gets as standard output, or -1 for none. The reader of a
// pipe is closed before the program starts, so that its very first write fails.
int OpenConsole(Console console, const std::string& out_path) {
  switch (console) {
    case Console::kFile:
      return open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    case Console::kGoneReader: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      close(ends[0]);
      return ends[1];
    }
    case Console::kFull:
      return open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Console::kClosed:
    case Console::kReaderGoesAtInput:
    case Console::kSlowNonBlockingPipe:
    case Console::kReaderGoesWhenFull:
      break;
  }
  return -1;
}

// For Console::kReaderGoesAtInput: the pipe's reader, kept here.
struct GoingReader {
  int fd = -1;
  std::string seen;
  // Takes what the pipe holds now, without waiting.
  void Drain() {
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<std::size_t>(got));
    }
  }
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(ZARVO_FIXTURES) + "/" + name);
}

std::string ProgramBinary() {
  // Taken when the tests start, before any test enters a folder of its own: a relative
  // path is the starting directory's.
  static const std::string binary = [] {
    const char* installed = std::getenv("ZARVO_TEST_BINARY");
    if (installed == nullptr || *installed == '\0') return std::string(ZARVO_BINARY);
    return fs::absolute(installed).string();
  }();
  return binary;
}

std::string ProgramNotRunnable() {
  const std::string binary = ProgramBinary();
  const char* named = std::getenv("ZARVO_TEST_BINARY");
  const std::string source = named != nullptr && *named != '\0'
                                 ? "ZARVO_TEST_BINARY=" + std::string(named) + " names "
                                 : "the program built for the tests, ";
  struct stat status;
  if (stat(binary.c_str(), &status) != 0) return source + binary + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode) || access(binary.c_str(), X_OK) != 0) {
    return source + binary + ", which is no executable file";
  }
  return {};
}

Outcome RunProgram(const std::string& board, const RunOptions& options) {
  ScratchFolder scratch;
  std::string binary = ProgramBinary();
  if (options.unprivileged) {
    fs::permissions(scratch.path(), fs::perms::all);
    binary = scratch / "zarvo-convert";
    fs::copy_file(ProgramBinary(), binary);
    fs::permissions(binary, static_cast<fs::perms>(0755));
  }
  const std::string out_path = scratch / "stdout";
  const std::string err_path = scratch / "stderr";
  int input[2];
  if (pipe(input) != 0) throw std::runtime_error("pipe failed");
  int out = OpenConsole(options.console, out_path);
  GoingReader reader;
  if (options.console == Console::kReaderGoesAtInput) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    reader.fd = ends[0];
    fcntl(reader.fd, F_SETFL, O_NONBLOCK);
    out = ends[1];
  }
  const bool full_pipe = options.console == Console::kSlowNonBlockingPipe ||
                         options.console == Console::kReaderGoesWhenFull;
  if (full_pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0) throw std::runtime_error("F_SETPIPE_SZ failed");
    fcntl(ends[1], F_SETFL, O_NONBLOCK);  // the file status flags go to the program with it
    reader.fd = ends[0];
    out = ends[1];
  }

  const pid_t child = fork();
  if (child == 0) {
    PrepareChild();
    for (const int signal_number : options.ignored_signals) signal(signal_number, SIG_IGN);
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    if (options.nonblocking_input) fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    dup2(err, STDERR_FILENO);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    const uid_t user = options.run_as != 0 ? options.run_as : kNobody;
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
      _exit(126);
    }
    if (chdir(board.c_str()) != 0) _exit(125);
    if (options.closed_output) {
      close(STDOUT_FILENO);
      close(STDERR_FILENO);
    }
    for (const std::string& setting : options.environment) {
      putenv(const_cast<char*>(setting.c_str()));
    }
    if (options.wrapper.empty()) Exec(binary, options.arguments);
    std::vector<std::string> wrapped(options.wrapper.begin() + 1, options.wrapper.end());
    wrapped.push_back(binary);
    wrapped.insert(wrapped.end(), options.arguments.begin(), options.arguments.end());
    Exec(options.wrapper.front(), wrapped);
  }
  close(input[0]);
  if (out >= 0) close(out);
  signal(SIGPIPE, SIG_IGN);
  int wait_status = 0;
  bool exited = false;
  rusage usage{};
  if (!options.input_after.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    const auto shown = [&] {
      if (reader.fd < 0) return ReadFile(out_path).find(options.input_after) != std::string::npos;
      reader.Drain();
      return reader.seen.find(options.input_after) != std::string::npos;
    };
    while (!(exited = wait4(child, &wait_status, WNOHANG, &usage) == child) &&
           std::chrono::steady_clock::now() < deadline && !(shown() && StateOf(child) == 'S')) {
      usleep(1000);
    }
  }
  if (full_pipe) {
    // Until the program is blocked in its wait for room in the pipe, or has ended: a
    // write that the full pipe took only in part has then been carried on.
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    bool blocked = false;
    while (!(exited = wait4(child, &wait_status, WNOHANG, &usage) == child) &&
           std::chrono::steady_clock::now() < deadline && !(blocked = BlockedInAWait(child))) {
      usleep(1000);
    }
    EXPECT_TRUE(exited || blocked) << "the program never waited for room in the full pipe";
    if (options.console == Console::kSlowNonBlockingPipe) {
      const int limit_ms = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(kTimeLimit).count());
      char buffer[4096];
      for (pollfd readable{reader.fd, POLLIN, 0}; poll(&readable, 1, limit_ms) > 0;) {
        const ssize_t got = read(reader.fd, buffer, sizeof buffer);
        if (got <= 0) break;
        reader.seen.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (reader.fd >= 0) close(reader.fd);
  if (options.at_input && !exited) options.at_input();
  if (options.signal_at_input != 0 && !exited) kill(child, options.signal_at_input);
  if (!options.input.empty() && !exited) {
    [[maybe_unused]] ssize_t ignored = write(input[1], options.input.data(), options.input.size());
  }
  close(input[1]);
  if (!exited) wait4(child, &wait_status, 0, &usage);
  const std::string shown = options.console == Console::kFile ? ReadFile(out_path) : reader.seen;
  return Outcome{shown, ReadFile(err_path), ExitStatusOf(wait_status), usage.ru_maxrss};
}

Outcome RunShell(const std::string& board, const std::string& command) {
  ScratchFolder scratch;
  const std::string out = scratch / "out";
  const std::string err = scratch / "err";
  const std::string line = "cd '" + board + "' && ZARVO='" + ProgramBinary() + "' sh -c '" +
                           command + "' >'" + out + "' 2>'" + err + "' 3>&1 4>&2";
  const int wait_status = std::system(line.c_str());
  Outcome outcome;
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return outcome;
}

std::string CannotTrace() {
  if (access("/usr/bin/strace", X_OK) != 0) return "needs strace";
  if (std::system("/usr/bin/strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
    return "strace cannot trace a process here";
  }
  return {};
}

std::string CannotSignalAtCall() {
  ScratchFolder scratch;
  const std::string line = std::string("'") + ZARVO_SIGNAL_AT_CALL + "' 0 0 /bin/true 2>'" +
                           (scratch / "err") + "'";
  if (std::system(line.c_str()) == 0) return {};
  std::string said = ReadFile(scratch / "err");
  if (!said.empty() && said.back() == '\n') said.pop_back();
  return said.empty() ? "zarvo_signal_at_call cannot trace a process here" : said;
}

namespace {

TerminalOutcome RunOnTerminal(const std::string& board, const std::string& keys, bool type_ahead,
                              int signal_number, const std::vector<std::string>& arguments) {
  TerminalOutcome outcome;
  int master = -1;
  // Keys typed ahead would be echoed whenever the terminal gets to it, before or after the
  // banner; with echo off from the start the screen is the same every time.
  termios settings = NewTerminalSettings();
  if (type_ahead) settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Taken from a terminal of its own: read from the program's, it could already be the
  // program's raw mode when the program is quick to reach its question.
  outcome.before = NewTerminalSettings(&settings);
  const pid_t child = forkpty(&master, nullptr, &settings, nullptr);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    PrepareChild();
    if (chdir(board.c_str()) != 0) _exit(125);
    Exec(ProgramBinary(), arguments);
  }
  // Held open here, so that the settings can be read once the program is gone.
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (type_ahead) [[maybe_unused]]
    ssize_t ignored = write(master, keys.data(), keys.size());

  bool typed = type_ahead;
  bool exited = false;
  int wait_status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, 20) == 1) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) outcome.screen.append(buffer, static_cast<std::size_t>(got));
      if (got > 0) continue;
    }
    if (exited) break;  // drained after the end
    if (!typed && outcome.screen.find("[Y/N]\r\n") != std::string::npos) {
      if (signal_number != 0) {
        kill(child, signal_number);
      } else {
        [[maybe_unused]] ssize_t ignored = write(master, keys.data(), keys.size());
      }
      typed = true;
    }
    exited = waitpid(child, &wait_status, WNOHANG) == child;
  }
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &wait_status, 0);
  }
  outcome.status = ExitStatusOf(wait_status);
  tcgetattr(slave, &outcome.after);
  ioctl(slave, FIONREAD, &outcome.unread_input);
  close(slave);
  close(master);
  outcome.screen = Replace(outcome.screen, "\r\n", "\n");
  return outcome;
}

}  // namespace

TerminalOutcome RunOnTerminal(const std::string& board, const std::string& keys, bool type_ahead,
                              const std::vector<std::string>& arguments) {
  return RunOnTerminal(board, keys, type_ahead, 0, arguments);
}

TerminalOutcome SignalOnTerminal(const std::string& board, int signal_number) {
  return RunOnTerminal(board, "", false, signal_number, {});
}

ShellOnTerminal::ShellOnTerminal(const std::vector<std::string>& command,
                                 const std::string& folder) {
  termios settings = NewTerminalSettings();
  shell_ = forkpty(&master_, nullptr, &settings, nullptr);
  if (shell_ < 0) throw std::runtime_error("forkpty failed");
  if (shell_ == 0) {
    PrepareChild();
    if (chdir(folder.c_str()) != 0) _exit(125);
    setenv("PS1", kPrompt, 1);
    setenv("HISTFILE", "/dev/null", 1);
    unsetenv("ENV");
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    Exec(command.front(), arguments);
  }
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
}

ShellOnTerminal::~ShellOnTerminal() {
  // The hang-up ends a job the test left stopped, as it would at a logout.
  close(slave_);
  close(master_);
  kill(shell_, SIGKILL);
  waitpid(shell_, nullptr, 0);
}

void ShellOnTerminal::Type(const std::string& keys) {
  [[maybe_unused]] ssize_t ignored = write(master_, keys.data(), keys.size());
}

void ShellOnTerminal::ReadScreen(int timeout_ms) {
  pollfd readable{master_, POLLIN, 0};
  if (poll(&readable, 1, timeout_ms) != 1) return;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got > 0) screen_.append(buffer, static_cast<std::size_t>(got));
}

bool ShellOnTerminal::WaitFor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kShellWaitLimit;
  for (;;) {
    if (const std::size_t at = screen_.find(text, seen_); at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadScreen(10);
  }
}

termios ShellOnTerminal::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

bool ShellOnTerminal::WaitForSettings(bool (*condition)(const termios&)) {
  const auto deadline = std::chrono::steady_clock::now() + kShellWaitLimit;
  while (!condition(Settings())) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadScreen(5);
  }
  return true;
}

}  // namespace zarvo::testing
