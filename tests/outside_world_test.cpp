// What the world a run starts in can do to it: a console that cannot take the
// transcript, signals that were ignored before it started, a name swapped while it is
// being opened. Each case runs the program and then checks its status, its standard
// error and the board folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;

// The lines of standard error these tests expect, each in one place.
const std::string kCommaNote =
    "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name was written as a semicolon\n";
const std::string kConsoleReport =
    "zarvo-convert: could not write the transcript to standard output: ";
const std::string kNewFileInPlace = "; the new 'Zarvo.Cfg' is in place\n";
const std::string kNothingChanged = "; no configuration file was changed\n";

// The transcript is written as the run goes and checked at its end: the file is
// converted all the same, and the status and the report say what the console lost. A
// closed standard output is given /dev/null, so that no file opened later takes its
// place.
TEST(OutsideWorldTest, ConsoleThatCannotTakeTheTranscript) {
  struct Case {
    const char* what;
    Console console;
    const char* file;  // Zarvo.Cfg before the run
    const char* left;  // and after it
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"/dev/full", Console::kFull, "board-102.cfg", "board-102.expected",
       kCommaNote + "Runtime error 028 at 0003:0001.\n" + kConsoleReport +
           "No space left on device" + kNewFileInPlace,
       28},
      {"a pipe whose reader has gone", Console::kGoneReader, "board-102.cfg", "board-102.expected",
       kCommaNote + "Runtime error 032 at 0003:0001.\n" + kConsoleReport + "Broken pipe" +
           kNewFileInPlace,
       32},
      {"no standard output at all: the transcript goes nowhere, never into a file",
       Console::kClosed, "board-102.cfg", "board-102.expected",
       kCommaNote + "Runtime error 009 at 0003:0001.\n" + kConsoleReport +
           "Bad file descriptor" + kNewFileInPlace,
       EBADF},
      {"/dev/full and a file already converted", Console::kFull, "board-20004.expected",
       "board-20004.expected",
       "Runtime error 028 at 0003:0001.\n" + kConsoleReport + "No space left on device" +
           kNothingChanged,
       28},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture(c.file));
    const Outcome outcome = RunProgram(board.path(), {.console = c.console});
    EXPECT_EQ(outcome.err, c.err) << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture(c.left)) << c.what;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << c.what;
  }
}

// A signal ignored when the program starts (SIGHUP under nohup, SIGINT and SIGQUIT in a
// script's background job) stays ignored: sent at the question, it does not end the run.
TEST(OutsideWorldTest, SignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1}) {
    ScratchFolder board;
    const Outcome outcome = RunProgram(board.path(), {.input = "y",
                                                      .input_after = "[Y/N]\n",
                                                      .signal_at_input = signal_number,
                                                      .ignored_signals = {signal_number}});
    EXPECT_EQ(outcome.out, Transcript(kDialogue + kSaved)) << strsignal(signal_number);
    EXPECT_EQ(outcome.err, "") << strsignal(signal_number);
    EXPECT_EQ(outcome.status, 0) << strsignal(signal_number);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("fresh.expected"));
  }
}

// Bytes as strace's poke takes them: two hexadecimal digits each.
std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

constexpr char kStrace[] = "/usr/bin/strace";

// The name is opened as it is, and what it held then is the file read: when another
// file held it for that moment, that file is read, and the save finds that the name no
// longer holds it and replaces nothing (75). strace makes the open see another name (it
// writes "Zarvo.Cfh" over the path as the call starts, and the right name back as it
// returns), which is what a rename by another account there and back would do. The
// first open of the name is the look that standard output (a file here) is not it.
TEST(OutsideWorldTest, FileThatTheNameHeldAsItWasOpened) {
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  WriteFile(board / "Zarvo.Cfh", Fixture("board-20004.cfg"));
  const std::string swap = "openat:poke_enter=@arg2=" + Hex("Zarvo.Cfh") +
                           ":poke_exit=@arg2=" + Hex("Zarvo.Cfg") + ":when=2";
  // LeakSanitizer cannot work under ptrace, and would end a sanitized build's run.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check =
      "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  const Outcome outcome =
      RunProgram(board.path(), {.wrapper = {kStrace, "--quiet=attach,exit,path-resolution", "-o",
                                            "/dev/null", "-E", no_leak_check, "-P", "Zarvo.Cfg",
                                            "-e", "trace=openat", "-e", "inject=" + swap}});
  EXPECT_EQ(outcome.out, Transcript(kChecking +
                                     "- Reading old configuration file. Version: 2.00.04\n" +
                                     kCantWrite));
  EXPECT_EQ(outcome.err, "zarvo-convert: Zarvo.Cfg: the file changed during the conversion\n");
  EXPECT_EQ(outcome.status, 75);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfh"), Fixture("board-20004.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "Zarvo.Cfh"));
}

// An I/O error at any look at the file, by its name or through a descriptor of it, is
// reported as what it is, "Input/output error" with status 5, and never taken for a file
// that changed (75), which a new run may mend: so also at the last look before the
// rename, and at the dry run's look in its place. strace fails each such call in turn.
TEST(OutsideWorldTest, InputOutputErrorAtALookIsNoChange) {
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check =
      "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"-n"}}) {
    const std::string what = arguments.empty() ? "a run" : "a dry run";
    const auto run = [&](const std::string& trace, const std::string& inject) {
      ScratchFolder board;
      WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
      std::vector<std::string> wrapper = {kStrace, "--quiet=attach,exit,path-resolution",
                                          "-o",    trace,
                                          "-E",    no_leak_check,
                                          "-P",    "Zarvo.Cfg",
                                          "-e",    "trace=newfstatat"};
      if (!inject.empty()) wrapper.insert(wrapper.end(), {"-e", inject});
      const Outcome outcome =
          RunProgram(board.path(), {.arguments = arguments, .wrapper = wrapper});
      const std::string file = ReadFile(board / "Zarvo.Cfg");
      EXPECT_TRUE(file == Fixture("board-102.cfg") || outcome.status == 0) << what;
      return outcome;
    };
    ScratchFolder traces;
    run(traces / "calls", "");
    const std::string calls = ReadFile(traces / "calls");
    const long count = std::count(calls.begin(), calls.end(), '\n');
    ASSERT_GT(count, 0) << what;
    bool last_look_seen = false;
    for (long call = 1; call <= count; ++call) {
      const Outcome outcome =
          run("/dev/null", "inject=newfstatat:error=EIO:when=" + std::to_string(call));
      const std::string at = what + ", EIO at call " + std::to_string(call) + ": " + outcome.err;
      EXPECT_THAT(outcome.status, ::testing::AnyOf(0, EIO)) << at;
      EXPECT_THAT(outcome.err,
                  ::testing::Not(::testing::ContainsRegex("(changed|moved) (during|while)")))
          << at;
      if (outcome.status == EIO) {
        EXPECT_THAT(outcome.err, ::testing::HasSubstr("Input/output error")) << at;
      }
      if (outcome.out.ends_with(kCantWrite + "\n")) {
        EXPECT_EQ(outcome.err, "zarvo-convert: Zarvo.Cfg: Input/output error\n") << at;
        last_look_seen = true;
      }
    }
    EXPECT_TRUE(last_look_seen) << what;
  }
}

}  // namespace
}  // namespace zarvo::testing
