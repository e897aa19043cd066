// Several directories on one command line: the banner once, then each directory's lines
// after a header that names it, each converted by a run of its own, one after another in
// one process. A failure ends only its directory's run; an ending signal ends the whole
// run, at once or once the directory in hand is done.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"
#include "textio/diagnostic_text.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kReading20004 = "- Reading old configuration file. Version: 2.00.04\n";
const std::string kConverted = kChecking + kReading20004 + kSaved;
const std::string kCurrent =
    kChecking + "The configuration file is already ok to use in ZARVO 2.00\n";
const std::string kUnknown =
    kChecking + "Unknown version, or version before 1.02. Can't convert!\n";
const std::string kMalformed = "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\nx\r\n";

// A directory's part of the transcript: its header, its lines and the empty line.
std::string Block(const std::string& directory, const std::string& lines) {
  return "==> " + directory + " <==\n" + lines + "\n";
}

// As a board's content: its Zarvo.Cfg is a folder.
const std::string kFolder = "<folder>";

// The board folder `name` under `top`, with `content` as its Zarvo.Cfg; none when empty.
void MakeBoard(const ScratchFolder& top, const std::string& name, const std::string& content) {
  ASSERT_EQ(mkdir((top / name).c_str(), 0755), 0) << name;
  const std::string file = top / name + "/Zarvo.Cfg";
  if (content == kFolder) {
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  } else if (!content.empty()) {
    WriteFile(file, content);
  }
}

TEST(SeveralDirectoriesTest, EachDirectoryAfterItsHeader) {
  struct Board {
    std::string name;
    std::string content;   // Zarvo.Cfg, as MakeBoard takes it
    std::string expected;  // Zarvo.Cfg afterwards; none when empty
  };
  struct Case {
    const char* what;
    std::vector<Board> boards;
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
    std::string err;
    int status;
  };
  const std::string old = Fixture("board-20004.cfg");
  const std::string converted = Fixture("board-20004.expected");
  const std::string fresh = Fixture("fresh.expected");
  const Case cases[] = {
      {"one directory, as ever", {{"a", old, converted}}, {"a"}, "", Transcript(kConverted), "", 0},
      {"two directories",
       {{"a", old, converted}, {"b", old, converted}},
       {"a", "b"},
       "",
       kBanner + Block("a", kConverted) + Block("b", kConverted) +
           "2 directories: 2 converted\n",
       "",
       0},
      {"each from the starting directory, not from the one before",
       {{"a", "", ""}, {"a/inner", old, converted}, {"b", old, converted}},
       {"a/inner", "b", "./a/inner/"},
       "",
       kBanner + Block("a/inner", kConverted) + Block("b", kConverted) +
           Block("./a/inner/", kCurrent) +
           "3 directories: 2 converted, 1 already in the 2.00 layout\n",
       "",
       0},
      {"the same directory twice: the second run finds it current",
       {{"a", old, converted}},
       {"a", "a"},
       "",
       kBanner + Block("a", kConverted) + Block("a", kCurrent) +
           "2 directories: 1 converted, 1 already in the 2.00 layout\n",
       "",
       0},
      {"one that cannot be entered, then a folder as the file: the first status counts",
       {{"a", old, converted}, {"d", kFolder, ""}, {"c", old, converted}},
       {"a", "missing", "d", "c"},
       "",
       kBanner + Block("a", kConverted) + Block("missing", "") + Block("d", kCantRead) +
           Block("c", kConverted) + "4 directories: 2 converted, 2 failed ('missing', 'd')\n",
       "zarvo-convert: cannot enter 'missing': No such file or directory\n"
       "zarvo-convert: d/Zarvo.Cfg: Is a directory\n",
       64},
      {"an unknown version in the middle is no failure",
       {{"a", old, converted}, {"u", "9.99\r\n", "9.99\r\n"}, {"c", old, converted}},
       {"a", "u", "c"},
       "",
       kBanner + Block("a", kConverted) + Block("u", kUnknown) + Block("c", kConverted) +
           "3 directories: 2 converted, 1 left as they are ('u')\n",
       "zarvo-convert: u/Zarvo.Cfg: its version '9.99' is not one this program converts; the "
       "file is left as it is\n",
       0},
      {"a fatal failure ends only the first directory's run",
       {{"a", kMalformed, kMalformed}, {"b", old, converted}},
       {"a", "b"},
       "",
       kBanner + Block("a", kChecking + kReading102) + Block("b", kConverted) +
           "2 directories: 1 converted, 1 failed ('a')\n",
       "Runtime error 106 at 0001:0002.\n"
       "zarvo-convert: a/Zarvo.Cfg:7: 'x' is not a number; 'a/Zarvo.Cfg' is unchanged\n",
       106},
      {"a pipe answers each question with one byte",
       {{"e", "", fresh}, {"f", "", ""}},
       {"e", "f"},
       "yn",
       kBanner + Block("e", kDialogue + kSaved) + Block("f", kDialogue) +
           "2 directories: 1 created, 1 not created\n",
       "",
       0},
      {"a name that would drive the terminal is escaped",
       {{"b\x1b[31m", "9.99\r\n", "9.99\r\n"}, {"it's", "", ""}},
       {"b\x1b[31m", "it's"},
       "",
       kBanner + Block("b\\x1B[31m", kUnknown) + Block("it\\x27s", kDialogue) +
           "2 directories: 1 not created, 1 left as they are ('b\\x1B[31m')\n",
       "zarvo-convert: b\\x1B[31m/Zarvo.Cfg: its version '9.99' is not one this program "
       "converts; the file is left as it is\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder top;
    for (const Board& board : c.boards) MakeBoard(top, board.name, board.content);
    const Outcome outcome = RunProgram(top.path(), {.arguments = c.arguments, .input = c.input});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
    for (const Board& board : c.boards) {
      if (board.content == kFolder) continue;
      const std::string file = top / board.name + "/Zarvo.Cfg";
      if (board.expected.empty()) {
        EXPECT_NE(access(file.c_str(), F_OK), 0) << board.name;
      } else {
        EXPECT_EQ(ReadFile(file), board.expected) << board.name;
      }
    }
  }
}

// A signal sent at the rename of the first directory's save, to the program (so to the
// process that runs them all): the first save is done, as a held signal lets it be; the
// second directory is never touched, and the status is the signal's.
TEST(SeveralDirectoriesTest, EndingSignalDuringTheFirstSave) {
  if (const std::string why = CannotSignalAtCall(); !why.empty()) GTEST_SKIP() << why;
#ifdef SYS_renameat
  const long rename_call = SYS_renameat;
#else
  const long rename_call = SYS_renameat2;
#endif
  const std::pair<int, int> cases[] = {
      {SIGTERM, 128 + SIGTERM}, {SIGINT, 255}, {SIGHUP, 128 + SIGHUP}, {SIGABRT, 128 + SIGABRT}};
  for (const auto& [signal_number, status] : cases) {
    SCOPED_TRACE(strsignal(signal_number));
    ScratchFolder top;
    MakeBoard(top, "a", Fixture("board-20004.cfg"));
    MakeBoard(top, "b", Fixture("board-20004.cfg"));
    const Outcome outcome = RunProgram(
        top.path(), {.arguments = {"a", "b"},
                     .wrapper = {ZARVO_SIGNAL_AT_CALL, "1", std::to_string(signal_number)},
                     .environment = {"ZARVO_COUNT_CALL=" + std::to_string(rename_call),
                                     "ASAN_OPTIONS=detect_leaks=0"}});
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.out, kBanner + "==> a <==\n" + kConverted);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(top / "a/Zarvo.Cfg"), Fixture("board-20004.expected"));
    EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("board-20004.cfg"));
    EXPECT_THAT(ListFolder(top / "a"), ElementsAre("Zarvo.Cfg"));
  }
  // A signal that the program was started with blocked (a mask inherited through exec)
  // stays blocked when the hold ends: it ends nothing, and both directories are converted.
  ScratchFolder top;
  MakeBoard(top, "a", Fixture("board-20004.cfg"));
  MakeBoard(top, "b", Fixture("board-20004.cfg"));
  const Outcome outcome = RunProgram(
      top.path(), {.arguments = {"a", "b"},
                   .wrapper = {"/usr/bin/env", "--block-signal=USR1", ZARVO_SIGNAL_AT_CALL, "1",
                               std::to_string(SIGUSR1)},
                   .environment = {"ZARVO_COUNT_CALL=" + std::to_string(rename_call),
                                   "ASAN_OPTIONS=detect_leaks=0"}});
  EXPECT_EQ(outcome.status, 0) << "with SIGUSR1 blocked from the start";
  EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("board-20004.expected"));
}

// The numbers of the system calls that a run of two directories makes, in order.
std::vector<long> CallsOfTwoDirectories() {
  ScratchFolder top;
  MakeBoard(top, "a", Fixture("board-20004.cfg"));
  MakeBoard(top, "b", Fixture("board-20004.cfg"));
  ScratchFolder list;
  RunProgram(top.path(), {.arguments = {"a", "b"},
                          .wrapper = {ZARVO_SIGNAL_AT_CALL, "0", "0"},
                          .environment = {"ZARVO_LIST_CALLS=" + list / "calls",
                                          "ASAN_OPTIONS=detect_leaks=0"}});
  std::vector<long> calls;
  const std::string text = ReadFile(list / "calls");
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    calls.push_back(std::atol(text.c_str() + at));
  }
  return calls;
}

// A SIGABRT sent to the program (a watchdog's, say) at any system call from its banner
// on: the run ends by it, each directory holds its old file or its
// new one, whole, with nothing beside it (no core file either), and a directory after
// one that was not converted is never touched. A signal between the two runs ends the
// program too, where it stands.
TEST(SeveralDirectoriesTest, SignalAtEachSystemCall) {
  if (const std::string why = CannotSignalAtCall(); !why.empty()) GTEST_SKIP() << why;
  constexpr std::size_t kCallsThatMayNotCome = 4;
  const std::vector<long> calls = CallsOfTwoDirectories();
  // The handlers are in place before the banner is written.
  const std::size_t first =
      static_cast<std::size_t>(std::find(calls.begin(), calls.end(), SYS_writev) - calls.begin());
  ASSERT_LT(first, calls.size());
  const std::string old = Fixture("board-20004.cfg");
  const std::string converted = Fixture("board-20004.expected");
  for (std::size_t call = first + 1; call <= calls.size(); ++call) {
    const std::string at = "at call " + std::to_string(call);
    ScratchFolder top;
    MakeBoard(top, "a", old);
    MakeBoard(top, "b", old);
    const Outcome outcome = RunProgram(
        top.path(), {.arguments = {"a", "b"},
                     .wrapper = {ZARVO_SIGNAL_AT_CALL, std::to_string(call), "6"},  // SIGABRT
                     .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
    const std::string a = ReadFile(top / "a/Zarvo.Cfg");
    const std::string b = ReadFile(top / "b/Zarvo.Cfg");
    EXPECT_TRUE(a == old || a == converted) << at;
    EXPECT_TRUE(b == old || b == converted) << at;
    EXPECT_FALSE(a == old && b != old) << at << ": the second touched after the first was not";
    // At the last call, the program's exit, the signal comes too late to end it; and a
    // run may make a call or two fewer than the one that was listed (a wait that no
    // signal interrupted), so that a call near the end may come after the exit too.
    if (call + kCallsThatMayNotCome < calls.size()) {
      EXPECT_EQ(outcome.status, 128 + SIGABRT) << at;
    } else if (outcome.status != 128 + SIGABRT) {
      EXPECT_EQ(outcome.status, 0) << at;
      EXPECT_EQ(b, converted) << at;
    }
    EXPECT_THAT(ListFolder(top.path()), ElementsAre("a", "b")) << at;
    EXPECT_THAT(ListFolder(top / "a"), ElementsAre("Zarvo.Cfg")) << at;
    EXPECT_THAT(ListFolder(top / "b"), ElementsAre("Zarvo.Cfg")) << at;
  }
}

// Ctrl-C at the second directory's question ends the whole run at once: the terminal as
// it was, the third directory untouched.
TEST(SeveralDirectoriesTest, CtrlCAtTheSecondQuestion) {
  ScratchFolder top;
  MakeBoard(top, "a", Fixture("board-20004.cfg"));
  MakeBoard(top, "b", "");
  MakeBoard(top, "c", Fixture("board-20004.cfg"));
  const TerminalOutcome outcome = RunOnTerminal(top.path(), "\x03", false, {"a", "b", "c"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.screen, kBanner + Block("a", kConverted) + "==> b <==\n" + kDialogue);
  EXPECT_EQ(outcome.after.c_lflag, outcome.before.c_lflag);
  EXPECT_EQ(outcome.after.c_iflag, outcome.before.c_iflag);
  EXPECT_THAT(ListFolder(top / "b"), IsEmpty());
  EXPECT_EQ(ReadFile(top / "c/Zarvo.Cfg"), Fixture("board-20004.cfg"));
}

// A signal sent to the program alone, not to its whole job, at the question: the program
// ends there before the answer comes, SIGKILL among them. The next directory is never
// touched, and the status is the signal's.
TEST(SeveralDirectoriesTest, SignalToTheProgramAtTheQuestion) {
  const std::pair<int, int> cases[] = {
      {SIGTERM, 128 + SIGTERM}, {SIGINT, 255},         {SIGQUIT, 255},
      {SIGUSR1, 128 + SIGUSR1}, {SIGABRT, 128 + SIGABRT}, {SIGKILL, 128 + SIGKILL},
  };
  for (const auto& [sent, status] : cases) {
    const int signal_number = sent;  // a structured binding cannot be captured
    SCOPED_TRACE(strsignal(signal_number));
    ScratchFolder top;
    MakeBoard(top, "a", "");
    MakeBoard(top, "b", Fixture("board-20004.cfg"));
    bool program_ended = false;
    const auto signal_at_question = [&] {
      const pid_t program = ProcessWorkingIn(top / "a");
      ASSERT_GT(program, 0);
      kill(program, signal_number);
      // Ended before the answer is written.
      program_ended = NoneWorksIn(top / "a");
    };
    const Outcome outcome = RunProgram(top.path(), {.arguments = {"a", "b"},
                                                    .input = "y",
                                                    .input_after = "[Y/N]\n",
                                                    .at_input = signal_at_question});
    EXPECT_TRUE(program_ended);
    EXPECT_EQ(outcome.status, status);
    EXPECT_THAT(ListFolder(top / "a"), IsEmpty());
    EXPECT_EQ(outcome.out, kBanner + "==> a <==\n" + kDialogue);
    EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("board-20004.cfg"));
  }
}

// A standard output that fails ends the whole run before the next directory, with one
// report and the console's status (2 with --check): here it fails from its first line,
// the banner's, or with --check from the first directory's line. --help and --version,
// which have only standard output to speak to, fail the same way.
TEST(SeveralDirectoriesTest, StandardOutputThatFailsEndsTheRunOnce) {
  struct Case {
    const char* what;
    Console console;
    std::string code;  // of the report
    std::string reason;
    int status;
  };
  const Case cases[] = {
      {"/dev/full", Console::kFull, "028", "No space left on device", ENOSPC},
      {"a pipe whose reader has gone", Console::kGoneReader, "032", "Broken pipe", EPIPE},
      {"closed", Console::kClosed, "009", "Bad file descriptor", EBADF},
  };
  const std::vector<std::string> directories = {"a", "b", "c"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string report = "Runtime error " + c.code +
                               " at 0003:0001.\n"
                               "zarvo-convert: could not write the transcript to standard "
                               "output: " +
                               c.reason + "; no configuration file was changed\n";
    struct Run {
      std::vector<std::string> options;
      int status;
    };
    for (const Run& run : {Run{{}, c.status}, Run{{"--check"}, 2}, Run{{"--help"}, c.status},
                           Run{{"--version"}, c.status}}) {
      SCOPED_TRACE(::testing::PrintToString(run.options));
      ScratchFolder top;
      for (const std::string& name : directories) MakeBoard(top, name, Fixture("board-20004.cfg"));
      std::vector<std::string> arguments = run.options;
      arguments.insert(arguments.end(), directories.begin(), directories.end());
      const Outcome outcome =
          RunProgram(top.path(), {.arguments = arguments, .console = c.console});
      // A check's reader that has gone ends it by SIGPIPE, quietly.
      const bool quiet = run.options == std::vector<std::string>{"--check"} &&
                         c.console == Console::kGoneReader;
      EXPECT_EQ(outcome.err, quiet ? "" : report);
      EXPECT_EQ(outcome.status, quiet ? 128 + SIGPIPE : run.status);
      for (const std::string& name : directories) {
        EXPECT_EQ(ReadFile(top / name + "/Zarvo.Cfg"), Fixture("board-20004.cfg")) << name;
      }
    }
  }
}

// A reader that goes after the first lines, as `| head` goes: the run whose line is the
// first that cannot be written is the last, and its report, the only one, names the
// directories converted so far, its own among them.
TEST(SeveralDirectoriesTest, ReaderThatGoesEndsTheRunAtTheNextLine) {
  ScratchFolder top;
  MakeBoard(top, "a", Fixture("board-20004.cfg"));
  MakeBoard(top, "b", "");
  MakeBoard(top, "c", Fixture("board-20004.cfg"));
  const Outcome outcome = RunProgram(top.path(), {.arguments = {"a", "b", "c"},
                                                  .input = "y",
                                                  .input_after = "==> b <==\n" + kDialogue,
                                                  .console = Console::kReaderGoesAtInput});
  EXPECT_EQ(outcome.out, kBanner + Block("a", kConverted) + "==> b <==\n" + kDialogue);
  EXPECT_EQ(outcome.err,
            "Runtime error 032 at 0003:0001.\n"
            "zarvo-convert: could not write the transcript to standard output: Broken pipe; the "
            "new configuration files in 'a', 'b' are in place\n");
  EXPECT_EQ(outcome.status, EPIPE);
  EXPECT_EQ(ReadFile(top / "a/Zarvo.Cfg"), Fixture("board-20004.expected"));
  EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("fresh.expected"));
  EXPECT_EQ(ReadFile(top / "c/Zarvo.Cfg"), Fixture("board-20004.cfg"));
}

// A standard output that another program left non-blocking, a pipe whose reader is
// slow: every line of the runs and of the frame around them is waited for, as a blocking
// pipe would be, and arrives; nothing is reported.
TEST(SeveralDirectoriesTest, FullNonBlockingStandardOutputIsWaitedFor) {
  ScratchFolder top;
  std::vector<std::string> directories;
  for (int n = 0; n < 150; ++n) {
    directories.push_back("d" + std::to_string(n));
    MakeBoard(top, directories.back(), "2.00\r\n");
  }
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "a run");
    std::vector<std::string> arguments = directories;
    if (check) arguments.insert(arguments.begin(), "--check");
    const Outcome into_file = RunProgram(top.path(), {.arguments = arguments});
    ASSERT_GT(into_file.out.size(), 4096u);
    const Outcome slow =
        RunProgram(top.path(), {.arguments = arguments, .console = Console::kSlowNonBlockingPipe});
    EXPECT_EQ(slow.status, into_file.status);
    EXPECT_EQ(slow.err, "");
    EXPECT_TRUE(slow.out == into_file.out) << slow.out.size() << " bytes of " << into_file.out.size();
  }
}

// Allocations that fail from the Nth on, for every N that a run of three directories
// reaches: the report names the directory in hand, those whose new file is in place and
// those after it, which are left as they were; the status is 12, or 0 when memory ran out
// in the last directory after its new file was in place.
TEST(SeveralDirectoriesTest, OutOfMemoryNamesWhatWasConverted) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers bring their own allocator";
  const std::string preload = std::string("LD_PRELOAD=") + ZARVO_FAILING_ALLOCATOR;
  const std::vector<std::string> names = {"a", "b", "it's"};
  const std::string old = Fixture("board-20004.cfg");
  const std::string converted = Fixture("board-20004.expected");
  ScratchFolder count_folder;
  long count = 0;
  {
    ScratchFolder top;
    for (const std::string& name : names) MakeBoard(top, name, old);
    const Outcome outcome = RunProgram(
        top.path(), {.arguments = names,
                     .environment = {preload, "ZARVO_COUNT_ALLOCATIONS=" + count_folder / "n"}});
    ASSERT_EQ(outcome.status, 0);
    count = std::atol(ReadFile(count_folder / "n").c_str());
  }
  ASSERT_GT(count, 0);
  for (long from = 1; from <= count; ++from) {
    const std::string at = "failing from allocation " + std::to_string(from);
    ScratchFolder top;
    for (const std::string& name : names) MakeBoard(top, name, old);
    const Outcome outcome = RunProgram(
        top.path(),
        {.arguments = names,
         .environment = {preload, "ZARVO_FAIL_ALLOCATION_FROM=" + std::to_string(from)}});
    const std::size_t report = outcome.err.find("Runtime error 012 at 0004:0001.\n");
    if (report == std::string::npos) {
      // The C library's ENOMEM, where it allocates itself, fails only that directory.
      EXPECT_THAT(outcome.err, ::testing::HasSubstr(": Cannot allocate memory\n")) << at;
      continue;
    }
    // The directory in hand is the last whose header was written; before the first,
    // none is.
    const std::size_t header = outcome.out.rfind("==> ");
    if (header == std::string::npos) {
      EXPECT_THAT(outcome.err, ::testing::EndsWith("program ran out of memory; no "
                                                   "configuration file was changed\n"))
          << at;
      EXPECT_EQ(outcome.status, 12) << at;
      continue;
    }
    std::size_t in_hand = 0;
    while (outcome.out.compare(header, 6 + Escaped(names[in_hand]).size(),
                               "==> " + Escaped(names[in_hand]) + " <") != 0) {
      ASSERT_LT(++in_hand, names.size()) << at;
    }
    std::vector<std::string> done;
    for (std::size_t n = 0; n < names.size(); ++n) {
      const std::string content = ReadFile(top / names[n] + "/Zarvo.Cfg");
      ASSERT_TRUE(content == old || content == converted) << at << ": " << names[n];
      if (content == converted) done.push_back(Quoted(names[n]));
      if (n > in_hand) {
        EXPECT_EQ(content, old) << at << ": " << names[n] << " was looked at";
      }
      EXPECT_THAT(ListFolder(top / names[n]), ElementsAre("Zarvo.Cfg")) << at;
    }
    std::string outcome_words = "no configuration file was changed";
    if (!done.empty()) {
      std::string list = done[0];
      for (std::size_t n = 1; n < done.size(); ++n) list += ", " + done[n];
      outcome_words = done.size() == 1 ? "the new configuration file in " + list + " is in place"
                                       : "the new configuration files in " + list + " are in place";
    }
    std::string later;
    for (std::size_t n = in_hand + 1; n < names.size(); ++n) {
      later += (later.empty() ? "" : ", ") + Quoted(names[n]);
    }
    const std::string line = "zarvo-convert: the program ran out of memory in " +
                             Quoted(names[in_hand]) + "; " + outcome_words +
                             (later.empty() ? "" : "; not looked at: " + later) + "\n";
    EXPECT_EQ(outcome.err.substr(report + 32), line) << at;
    const bool last_done = in_hand + 1 == names.size() && done.size() == names.size();
    EXPECT_EQ(outcome.status, last_done ? 0 : 12) << at;
  }
}

// Each directory is entered from a starting directory that its user may search and write
// but not read (mode 0311): coming back to it needs no right to list it.
TEST(SeveralDirectoriesTest, StartingDirectoryThatCannotBeRead) {
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder top;
  MakeBoard(top, "a", Fixture("board-20004.cfg"));
  MakeBoard(top, "b", Fixture("board-20004.cfg"));
  for (const char* board : {"a", "b", "a/Zarvo.Cfg", "b/Zarvo.Cfg"}) {
    ASSERT_EQ(chown((top / board).c_str(), kNobody, kNobody), 0) << board;
  }
  ASSERT_EQ(chown(top.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(top.path().c_str(), 0311), 0);
  const Outcome outcome =
      RunProgram(top.path(), {.arguments = {"a", "b"}, .unprivileged = true});
  chmod(top.path().c_str(), 0755);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(top / "a/Zarvo.Cfg"), Fixture("board-20004.expected"));
  EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("board-20004.expected"));
}

// The out-of-memory report names every directory however long the list: 150 names of
// 250 bytes, more than any buffer of the report's holds.
TEST(SeveralDirectoriesTest, OutOfMemoryNamesEveryDirectory) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers bring their own allocator";
  const std::string preload = std::string("LD_PRELOAD=") + ZARVO_FAILING_ALLOCATOR;
  ScratchFolder top;
  std::vector<std::string> names;
  for (int n = 0; n < 150; ++n) {
    names.push_back(std::string(246, 'd') + std::to_string(1000 + n));
    MakeBoard(top, names.back(), "2.00\r\n");
  }
  ScratchFolder count_folder;
  ASSERT_EQ(RunProgram(top.path(), {.arguments = names,
                                    .environment = {preload, "ZARVO_COUNT_ALLOCATIONS=" +
                                                                 count_folder / "n"}})
                .status,
            0);
  // Failing from the middle of the run on.
  const long from = std::atol(ReadFile(count_folder / "n").c_str()) / 2;
  const Outcome outcome = RunProgram(
      top.path(), {.arguments = names,
                   .environment = {preload, "ZARVO_FAIL_ALLOCATION_FROM=" + std::to_string(from)}});
  EXPECT_EQ(outcome.status, 12);
  const std::size_t at = outcome.err.find("ran out of memory in '");
  ASSERT_NE(at, std::string::npos) << outcome.err;
  const std::size_t in_hand = static_cast<std::size_t>(
      std::atoi(outcome.err.c_str() + at + std::string("ran out of memory in '").size() + 246) -
      1000);
  ASSERT_LT(in_hand + 1, names.size());
  std::string later;
  for (std::size_t n = in_hand + 1; n < names.size(); ++n) {
    later += (later.empty() ? "" : ", ") + Quoted(names[n]);
  }
  EXPECT_THAT(outcome.err, ::testing::EndsWith("; no configuration file was changed; not looked "
                                               "at: " + later + "\n"));
}

// Many directories under a limit of 32 open descriptors, some of them failing: each run
// gives back every descriptor it opened, so the last directory is converted as the first
// was, and the status is the first failure's.
TEST(SeveralDirectoriesTest, ManyDirectoriesUnderALowLimitOfDescriptors) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit (util-linux)";
  constexpr int kBoards = 2000;
  const std::string old = Fixture("board-20004.cfg");
  ScratchFolder top;
  std::vector<std::string> arguments = {"-b"};
  for (int n = 0; n < kBoards; ++n) {
    const std::string name = "d" + std::to_string(n);
    // Every seventh board has a malformed number, every eleventh a folder as its file.
    MakeBoard(top, name, n % 7 == 3 ? kMalformed : n % 11 == 5 ? kFolder : old);
    arguments.push_back(name);
  }
  const Outcome outcome = RunProgram(
      top.path(), {.arguments = arguments, .wrapper = {"/usr/bin/prlimit", "--nofile=32:32"}});
  EXPECT_EQ(outcome.status, 106);
  for (int n = 0; n < kBoards; ++n) {
    const std::string name = "d" + std::to_string(n);
    if (n % 7 == 3 || n % 11 == 5) continue;
    ASSERT_EQ(ReadFile(top / name + "/Zarvo.Cfg"), Fixture("board-20004.expected")) << name;
    ASSERT_EQ(ReadFile(top / name + "/Zarvo.Cfg.bak"), old) << name;
  }
  EXPECT_EQ(ReadFile(top / "d3/Zarvo.Cfg"), kMalformed);
  EXPECT_THAT(ListFolder(top / "d3"), ElementsAre("Zarvo.Cfg"));
}

}  // namespace
}  // namespace zarvo::testing
