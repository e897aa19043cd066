// What an operator with many boards meets when a script runs the program over them:
// `yes |` answers each board's question, a board left as it is for its version is said
// on standard error too, a closing line counts how each directory's run ended, and a
// reader that has what it wanted ends --check quietly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

const std::string kUnknown =
    kChecking + "Unknown version, or version before 1.02. Can't convert!\n";

// The line on standard error for a file at `path` whose first line is `version`, both
// as the line shows them.
std::string LeftAsItIs(const std::string& path, const std::string& version) {
  return "zarvo-convert: " + path + ": its version " + version +
         " is not one this program converts; the file is left as it is\n";
}

// Under `top`, the board folder `name` with `content` as its Zarvo.Cfg; none when empty.
void MakeBoard(const ScratchFolder& top, const std::string& name, const std::string& content) {
  ASSERT_EQ(mkdir((top / name).c_str(), 0755), 0) << name;
  if (!content.empty()) WriteFile(top / name + "/Zarvo.Cfg", content);
}

// The boards under `top` in `names` that have a Zarvo.Cfg, as one text: "a c".
std::string BoardsWithAFile(const ScratchFolder& top, const std::vector<std::string>& names) {
  std::string boards;
  for (const std::string& name : names) {
    if (access((top / name + "/Zarvo.Cfg").c_str(), F_OK) != 0) continue;
    if (!boards.empty()) boards += ' ';
    boards += name;
  }
  return boards;
}

TEST(ManyBoardsTest, FileOfUnknownVersionIsSaidOnStandardError) {
  struct Case {
    const char* what;
    std::string content;  // of the board "b"
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  };
  const std::string old = Fixture("board-20004.cfg");
  const std::string converted =
      kChecking + "- Reading old configuration file. Version: 2.00.04\n" + kSaved;
  const Case cases[] = {
      {"a version after 2.00",
       "3.10\r\nA\r\n",
       {"b"},
       Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "'3.10'"),
       0},
      {"an empty first line",
       "\r\n2.00\r\n",
       {"b"},
       Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "''"),
       0},
      {"an empty file", "", {"./b/"}, Transcript(kUnknown), LeftAsItIs("./b/Zarvo.Cfg", "''"), 0},
      {"a first line that would drive the terminal",
       "3.1\x1b]0;t\x07'\r\n",
       {"b"},
       Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "'3.1\\x1B]0;t\\x07\\x27'"),
       0},
      {"a dry run",
       "1.01\r\n",
       {"-n", "b"},
       Transcript(kUnknown),
       LeftAsItIs("b/Zarvo.Cfg", "'1.01'"),
       0},
      {"with --check, whose line says it",
       "3.10\r\n",
       {"--check", "b"},
       "b/Zarvo.Cfg: unknown version '3.10', or a version before 1.02; a run could not "
       "convert it\n",
       "",
       2},
      {"among several, the one left as it is",
       "3.10\r\n",
       {"a", "b", "c"},
       kBanner + "==> a <==\n" + converted + "\n==> b <==\n" + kUnknown + "\n==> c <==\n" +
           converted + "\n3 directories: 2 converted, 1 left as they are ('b')\n",
       LeftAsItIs("b/Zarvo.Cfg", "'3.10'"),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder top;
    MakeBoard(top, "a", old);
    MakeBoard(top, "b", "");
    WriteFile(top / "b/Zarvo.Cfg", c.content);
    MakeBoard(top, "c", old);
    const Outcome outcome = RunProgram(top.path(), {.arguments = c.arguments});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), c.content);
  }
}

// Four boards with no file, each asked in turn: from a pipe or a file, an answer's line
// end goes with it, so that each line answers one board; on a terminal each key does.
TEST(ManyBoardsTest, EachLineOfAnswersAnswersOneBoard) {
  const std::vector<std::string> boards = {"a", "b", "c", "d"};
  struct Case {
    const char* what;
    std::string input;    // through a pipe
    std::string command;  // else a shell command line, "$ZARVO a b c d" in it
    std::string created;  // as BoardsWithAFile gives them
  };
  const Case cases[] = {
      {"y LF", "y\ny\ny\ny\n", "", "a b c d"},
      {"y CR LF", "y\r\ny\r\ny\r\ny\r\n", "", "a b c d"},
      {"y CR", "y\ry\ry\ry\r", "", "a b c d"},
      {"empty lines are no", "y\n\n\ny\n", "", "a d"},
      {"keys with no line end", "yy", "", "a b"},
      {"an empty pipe", "", "", ""},
      {"yes", "", "yes 2>/dev/null | \"$ZARVO\" a b c d", "a b c d"},
      {"a file of answers", "",
       "printf \"y\\nn\\ny\\r\\ny\\n\" >answers && \"$ZARVO\" a b c d <answers", "a c d"},
  };
  const std::string dialogue = kDialogue + kSaved;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder top;
    for (const std::string& board : boards) MakeBoard(top, board, "");
    const Outcome outcome = c.command.empty()
                                ? RunProgram(top.path(), {.arguments = boards, .input = c.input})
                                : RunShell(top.path(), c.command);
    EXPECT_EQ(BoardsWithAFile(top, boards), c.created);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
  }
  {
    SCOPED_TRACE("a directory that cannot be entered between two questions");
    ScratchFolder top;
    for (const std::string& board : boards) MakeBoard(top, board, "");
    const Outcome outcome = RunProgram(
        top.path(), {.arguments = {"a", "gone", "b", "c", "d"}, .input = "y\ny\ny\ny\n"});
    EXPECT_EQ(BoardsWithAFile(top, boards), "a b c d");
    EXPECT_EQ(outcome.status, 64);
  }
  struct Keys {
    std::string keys;  // typed ahead
    std::string created;
  };
  for (const Keys& k : {Keys{"yyyy", "a b c d"}, Keys{"ynny", "a d"}}) {
    SCOPED_TRACE("a terminal: " + k.keys);
    ScratchFolder top;
    for (const std::string& board : boards) MakeBoard(top, board, "");
    const TerminalOutcome outcome = RunOnTerminal(top.path(), k.keys, true, boards);
    EXPECT_EQ(BoardsWithAFile(top, boards), k.created);
    EXPECT_EQ(outcome.status, 0);
  }
}

// A directory's part of the transcript: its header, its lines and the empty line.
std::string Block(const std::string& directory, const std::string& lines) {
  return "==> " + directory + " <==\n" + lines + "\n";
}

// After several directories, one line counts how each one's run ended and names those
// to look at again, in a run and in a dry run; nothing of the kind for one directory or
// for --check.
TEST(ManyBoardsTest, ClosingLineCountsEachEnding) {
  const std::string old = Fixture("board-20004.cfg");
  const std::string current = Fixture("board-20004.expected");
  const std::string converted =
      kChecking + "- Reading old configuration file. Version: 2.00.04\n" + kSaved;
  {
    SCOPED_TRACE("the three boards of the manual's example");
    ScratchFolder top;
    ASSERT_EQ(mkdir((top / "s").c_str(), 0755), 0);
    MakeBoard(top, "s/a", old);
    MakeBoard(top, "s/b", "3.10\r\n");
    MakeBoard(top, "s/c", current);
    const Outcome outcome = RunProgram(top.path(), {.arguments = {"s/a", "s/b", "s/c"}});
    EXPECT_EQ(outcome.out,
              kBanner + Block("s/a", converted) + Block("s/b", kUnknown) +
                  Block("s/c",
                        kChecking + "The configuration file is already ok to use in ZARVO 2.00\n") +
                  "3 directories: 1 converted, 1 already in the 2.00 layout, 1 left as they are "
                  "('s/b')\n");
    EXPECT_EQ(outcome.status, 0);
  }
  // Every ending, with names that need escaping and more than ten left as they are.
  std::vector<std::string> names = {"conv", "new", "declined", "cur", "it's", "b\x1b[31m"};
  struct Case {
    std::vector<std::string> options;
    std::string line;
    int status;
  };
  const std::string left =
      "'it\\x27s', 'u1', 'u2', 'u3', 'u4', 'u5', 'u6', 'u7', 'u8', 'u9', "
      "and 2 more";
  const Case cases[] = {
      {{},
       "18 directories: 1 converted, 1 created, 1 not created, 1 already in the 2.00 layout, "
       "12 left as they are (" +
           left + "), 2 failed ('b\\x1B[31m', 'gone')",
       21},
      {{"-n"},
       "18 directories: 1 to convert, 2 to create, 1 already in the 2.00 layout, 12 left "
       "as they are (" +
           left + "), 2 failed ('b\\x1B[31m', 'gone')",
       21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "a run" : "a dry run");
    ScratchFolder top;
    MakeBoard(top, "conv", old);
    MakeBoard(top, "new", "");
    MakeBoard(top, "declined", "");
    MakeBoard(top, "cur", current);
    MakeBoard(top, "it's", "3.10\r\n");
    MakeBoard(top, "b\x1b[31m", "");
    ASSERT_EQ(mkdir((top / "b\x1b[31m/Zarvo.Cfg").c_str(), 0755), 0);  // cannot be read
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), names.begin(), names.end());
    for (int n = 1; n <= 11; ++n) {
      MakeBoard(top, "u" + std::to_string(n), "9.99\r\n");
      arguments.push_back("u" + std::to_string(n));
    }
    arguments.push_back("gone");  // cannot be entered
    const Outcome outcome = RunProgram(top.path(), {.arguments = arguments, .input = "y\nn\n"});
    EXPECT_TRUE(outcome.out.ends_with("\n==> gone <==\n\n" + c.line + "\n")) << outcome.out;
    EXPECT_EQ(outcome.status, c.status);
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"a"}, std::vector<std::string>{"--check", "a", "a"}}) {
    ScratchFolder top;
    MakeBoard(top, "a", current);
    const Outcome outcome = RunProgram(top.path(), {.arguments = arguments});
    EXPECT_EQ(outcome.out.find("directories:"), std::string::npos) << outcome.out;
  }
}

// Ctrl-C at the second board's question ends the whole run: no closing line.
TEST(ManyBoardsTest, NoClosingLineAfterASignal) {
  ScratchFolder top;
  MakeBoard(top, "a", Fixture("board-20004.cfg"));
  MakeBoard(top, "b", "");
  const TerminalOutcome outcome = RunOnTerminal(top.path(), "\x03", false, {"a", "b"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_NE(outcome.screen.find("==> b <==\n" + kDialogue), std::string::npos) << outcome.screen;
  EXPECT_EQ(outcome.screen.find("directories:"), std::string::npos) << outcome.screen;
}

// How a --check run over `boards` under `top` ended whose standard output is the writing
// end of a pipe, `reader`: the read end, which `read` reads from and closes, while the
// program runs; standard error is collected.
struct CheckEnd {
  int wait_status = -1;
  std::string err;
};
template <typename Read>
CheckEnd CheckIntoPipe(const ScratchFolder& top, const std::vector<std::string>& boards,
                       const int pipe_ends[2], Read read) {
  const std::string err = top / "err";
  std::vector<std::string> arguments = {ProgramBinary(), "--check"};
  arguments.insert(arguments.end(), boards.begin(), boards.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // As a shell that ignores SIGPIPE starts it, with the signal blocked too, as some
    // wrappers leave the mask: the program must give it its default action back itself.
    signal(SIGPIPE, SIG_IGN);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    if (dup2(pipe_ends[1], STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0 ||
        chdir(top.path().c_str()) != 0) {
      _exit(125);
    }
    execv(argv[0], argv.data());
    _exit(126);
  }
  close(pipe_ends[1]);
  read(pipe_ends[0]);
  CheckEnd end;
  if (!WaitUntil([&] { return waitpid(child, &end.wait_status, WNOHANG) == child; })) {
    kill(child, SIGKILL);
    waitpid(child, &end.wait_status, 0);
  }
  end.err = ReadFile(err);
  return end;
}

// A reader that has what it wanted, as `grep -q` and `head -n 1` go: --check ends as a
// pipeline's writer does, by SIGPIPE, with nothing on standard error and no board looked
// at after it.
TEST(ManyBoardsTest, ReaderThatHasGoneEndsTheCheckBySigpipe) {
  ScratchFolder top;
  std::vector<std::string> boards;
  // Their lines fill a pipe of one page twice over. The last cannot be entered: a look
  // at it would say so on standard error.
  for (int n = 0; n < 200; ++n) {
    boards.push_back("board" + std::to_string(n));
    MakeBoard(top, boards.back(), Fixture("board-20004.expected"));
  }
  boards.push_back("gone");
  for (const std::vector<std::string>& checked : {boards, std::vector<std::string>{"board0"}}) {
    SCOPED_TRACE("a reader that has gone before the start, " + std::to_string(checked.size()));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    ends[0] = -1;
    const CheckEnd end = CheckIntoPipe(top, checked, ends, [](int) {});
    EXPECT_TRUE(WIFSIGNALED(end.wait_status) && WTERMSIG(end.wait_status) == SIGPIPE)
        << end.wait_status;
    EXPECT_EQ(end.err, "");
  }
  {
    SCOPED_TRACE("a reader of one page that takes one line");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0) GTEST_SKIP() << "the pipe's size cannot be set";
    std::string line;
    const CheckEnd end = CheckIntoPipe(top, boards, ends, [&line](int fd) {
      char byte = 0;
      while (read(fd, &byte, 1) == 1 && byte != '\n') line += byte;
      close(fd);
    });
    EXPECT_EQ(line, "board0/Zarvo.Cfg: already in the 2.00 layout");
    EXPECT_TRUE(WIFSIGNALED(end.wait_status) && WTERMSIG(end.wait_status) == SIGPIPE)
        << end.wait_status;
    EXPECT_EQ(end.err, "");
  }
}

}  // namespace
}  // namespace zarvo::testing
