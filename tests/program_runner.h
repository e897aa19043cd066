#pragma once

// Runs zarvo-convert in a board folder of a test's own and collects what it did:
// standard output and error, the exit status, and on a pseudo-terminal the screen and the
// terminal's settings before and after. The program is the one just built, or the one
// that the environment variable ZARVO_TEST_BINARY names, as an installed package's test
// runs them on /usr/bin/zarvo-convert.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace zarvo::testing {

// The transcript's fixed lines, each with its LF, as the tests compare them.
inline const std::string kBanner =
    "\n"
    "ZARVO configurationfile converter. Ver:2.00\n"
    "Brings Zarvo.Cfg in this directory to the layout of ZARVO 2.00.\n"
    "\n";
inline const std::string kChecking = "- Checking version of the configuration file.\n";
inline const std::string kReading102 = "- Reading old configuration file. Version: 1.02\n";
inline const std::string kSaved = "- Saving new configuration file.\nDone....\n";
inline const std::string kDialogue =
    "ERROR: Can't find the configuration file.\n"
    "Create an empty configuration file? [Y/N]\n";
inline const std::string kCantRead = "ERROR: Can't read the configuration file.\n";
inline const std::string kCantWrite = "ERROR: Can't write the configuration file.\n";

// What a run writes: the banner, `middle`, and the final empty line.
inline std::string Transcript(const std::string& middle) { return kBanner + middle + "\n"; }

// The content of tests/fixtures/`name`.
std::string Fixture(const std::string& name);

// The program the tests run: $ZARVO_TEST_BINARY when it is set and not empty, a
// relative path taken from the folder the tests started in, else the one just built.
std::string ProgramBinary();

// Empty when ProgramBinary() names an executable file; otherwise why not. Every program
// test fails with this reason before it starts.
std::string ProgramNotRunnable();

// What the program gets as standard output.
enum class Console {
  kFile,        // a file, whose content the Outcome gives
  kGoneReader,  // a pipe whose reader has gone: every write fails with EPIPE
  kFull,        // /dev/full: every write fails with ENOSPC
  kClosed,      // no descriptor 1 at all; standard error is still collected
  // A pipe whose reader goes once it has seen RunOptions::input_after, before the input
  // is written, as `| head -n N` goes; the Outcome gives what it read.
  kReaderGoesAtInput,
  // A non-blocking pipe of one page (4096 bytes), whose reader starts reading only once
  // the program is blocked in its wait for room (as /proc tells), then reads to the end;
  // the Outcome gives all it read.
  kSlowNonBlockingPipe,
  // The same pipe, whose reader goes once the program is blocked in its wait for room.
  kReaderGoesWhenFull,
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::string input;               // written to standard input, a pipe, which is then closed
  bool unprivileged = false;       // run as nobody, with a copy of the binary nobody may run
  uid_t run_as = 0;                // with `unprivileged`: this user (and group) instead of nobody
  long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, or -1 for none
  bool closed_output = false;      // start with standard output and error closed
  bool nonblocking_input = false;  // standard input in O_NONBLOCK mode
  // When set, the input is written only once standard output shows this text and the
  // program sleeps (waits for input), or not at all if it ends first.
  std::string input_after;
  // With input_after: run once the program waits there, before the input is written.
  std::function<void()> at_input;
  // With input_after: sent to the program once it waits there, before the input.
  int signal_at_input = 0;
  // Ignored when the program starts, as nohup ignores SIGHUP: the disposition SIG_IGN
  // goes across exec.
  std::vector<int> ignored_signals;
  Console console = Console::kFile;
  // A program and its arguments that run zarvo-convert, its path and `arguments` after
  // them, as strace does; none when empty.
  std::vector<std::string> wrapper;
  // NAME=VALUE settings added to the program's environment.
  std::vector<std::string> environment;
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;          // the exit status, or 128 + the signal that ended the process
  long peak_memory_kb = 0;  // the program's largest resident set
};

// Runs the program with `board` as its current folder.
Outcome RunProgram(const std::string& board, const RunOptions& options = {});

struct TerminalOutcome {
  std::string screen;  // what the terminal showed, with CR LF turned into LF
  int status = -1;
  termios before{};
  termios after{};
  int unread_input = 0;  // bytes typed but never read
};

// Runs `command`, a shell command line in which "$ZARVO" is the program, in `board`: what
// it writes to standard output and error, which descriptors 3 and 4 also reach (for a
// command that gives 1 or 2 elsewhere), is collected, and its exit status (-1 when a
// signal ended the shell).
Outcome RunShell(const std::string& board, const std::string& command);

// Empty when strace can trace a process here; otherwise why not, for GTEST_SKIP.
std::string CannotTrace();

// Empty when ZARVO_SIGNAL_AT_CALL can trace a process here (ptrace is allowed); otherwise
// why not, for GTEST_SKIP.
std::string CannotSignalAtCall();

// Whether the program's question has the terminal: raw, as it reads one key.
inline bool IsRaw(const termios& settings) { return (settings.c_lflag & ICANON) == 0; }

// Runs the program on a pseudo-terminal, with `arguments`, and types `keys` once the
// question is on the screen; with `type_ahead`, types them before the program starts
// instead. The program leads a process group of its own, which the terminal's keys signal.
TerminalOutcome RunOnTerminal(const std::string& board, const std::string& keys,
                              bool type_ahead = false,
                              const std::vector<std::string>& arguments = {});

// The same, but sends `signal_number` to the program at the question instead of typing.
TerminalOutcome SignalOnTerminal(const std::string& board, int signal_number);

// An interactive shell with job control on a pseudo-terminal, in `folder`, for typing
// commands and job-control keys as a user would; `command` is the shell and its
// arguments. The shell is ended when the object goes.
class ShellOnTerminal {
 public:
  ShellOnTerminal(const std::vector<std::string>& command, const std::string& folder);
  ~ShellOnTerminal();
  ShellOnTerminal(const ShellOnTerminal&) = delete;
  ShellOnTerminal& operator=(const ShellOnTerminal&) = delete;

  void Type(const std::string& keys);
  // Waits until the screen shows `text` after what an earlier WaitFor found; false if it
  // does not within the time limit.
  bool WaitFor(const std::string& text);
  // Waits until the prompt shows again, as after a command or a stopped job.
  bool WaitForPrompt() { return WaitFor(kPrompt); }
  termios Settings() const;
  // Waits until the terminal's settings satisfy `condition`; false on the time limit.
  bool WaitForSettings(bool (*condition)(const termios&));
  const std::string& screen() const { return screen_; }

  static constexpr const char* kPrompt = "zarvo-test$ ";

 private:
  void ReadScreen(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;
  pid_t shell_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

}  // namespace zarvo::testing
