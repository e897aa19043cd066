// Several directories under a shell's job control: the program is one process, which
// runs the directories one after another. Ctrl-Z stops it, and no process reads the
// terminal while the shell has it; `fg` brings back the question; a signal that ends the
// program leaves the terminal as it was and touches no later directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

using ::testing::IsEmpty;

// Board folders `e` and `f` without a file, so that each asks its question, and an
// interactive shell in their folder.
class JobControlTest : public ::testing::Test {
 protected:
  JobControlTest() {
    mkdir((top_ / "e").c_str(), 0755);
    mkdir((top_ / "f").c_str(), 0755);
  }

  // Starts the shell and gives the terminal's settings at its prompt.
  termios StartShell() {
    EXPECT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
    return shell_.Settings();
  }

  // Waits until the program asks the question of `board` with the terminal raw; gives
  // the program.
  pid_t AtQuestion(const std::string& board) {
    EXPECT_TRUE(shell_.WaitFor("[Y/N]")) << shell_.screen();
    EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << board;
    return WaitForProcessIn(top_ / board);
  }

  std::string Program() const { return ProgramBinary() + " e f"; }

  // The end of the run: the prompt, the terminal as it was, a fresh file in `e` or in
  // `f` as `e_created` says, and nothing in the other.
  void ExpectTheEnd(const termios& before, bool e_created) {
    EXPECT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
    EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "after the run";
    const char* created = e_created ? "e" : "f";
    EXPECT_EQ(ReadFile(top_ / created + "/Zarvo.Cfg"), Fixture("fresh.expected"));
    EXPECT_THAT(ListFolder(top_ / (e_created ? "f" : "e")), IsEmpty());
  }

  // Answers e's question, which has the terminal now, and then f's: "y" to the one that
  // `e_created` names, "n" to the other.
  void AnswerBoth(const termios& before, bool e_created) {
    shell_.Type(e_created ? "y" : "n");
    AtQuestion("f");
    shell_.Type(e_created ? "n" : "y");
    ExpectTheEnd(before, e_created);
  }

  ScratchFolder top_;
  ShellOnTerminal shell_{{"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, top_.path()};
};

// Ctrl-Z at each question: the shell's prompt comes only once the program has stopped,
// so that no key typed at it reaches the question; `fg` makes the terminal raw again for
// the same question.
TEST_F(JobControlTest, CtrlZAndFgAtEachQuestion) {
  const termios before = StartShell();
  shell_.Type(Program() + "\n");
  for (const char* board : {"e", "f"}) {
    const pid_t program = AtQuestion(board);
    ASSERT_GT(program, 0) << board;
    shell_.Type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
    EXPECT_EQ(StateOf(program), 'T') << "the program is stopped when the prompt shows";
    EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "while stopped";
    shell_.Type("fg\n");
    EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw again after fg";
    shell_.Type(*board == 'e' ? "y" : "n");
  }
  ExpectTheEnd(before, true);
}

// A stop sent to the program (kill -TSTP, as a shell without job control or a supervisor
// sends it, or kill -STOP, which it cannot catch) stops it at the question: a key typed
// at the shell's prompt meanwhile goes to the shell, and `fg` brings the question back.
TEST_F(JobControlTest, StopSentToTheProgram) {
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(strsignal(stop));
    ScratchFolder top;
    mkdir((top / "e").c_str(), 0755);
    mkdir((top / "f").c_str(), 0755);
    ShellOnTerminal shell({"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, top.path());
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    const termios before = shell.Settings();
    shell.Type(ProgramBinary() + " e f\n");
    ASSERT_TRUE(shell.WaitFor("[Y/N]")) << shell.screen();
    ASSERT_TRUE(shell.WaitForSettings(IsRaw));
    const pid_t program = WaitForProcessIn(top / "e");
    ASSERT_GT(program, 0);
    kill(program, stop);
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    EXPECT_TRUE(WaitForState(program, 'T'));
    // The shell puts its own settings back when the job stops (and its Ctrl-Z handler
    // does so first for SIGTSTP); for SIGSTOP only the shell's can.
    EXPECT_TRUE(shell.WaitForSettings([](const termios& now) { return !IsRaw(now); }))
        << "while stopped";
    shell.Type("y\n");  // to the shell: "y: command not found"
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    EXPECT_THAT(ListFolder(top / "e"), IsEmpty()) << "a key at the prompt answered the question";
    shell.Type("fg\n");
    EXPECT_TRUE(shell.WaitForSettings(IsRaw)) << "raw again after fg";
    shell.Type("y");
    ASSERT_TRUE(shell.WaitFor("==> f <==")) << shell.screen();
    ASSERT_TRUE(shell.WaitForSettings(IsRaw));
    shell.Type("n");
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    EXPECT_EQ(shell.Settings().c_lflag, before.c_lflag) << "after the run";
    EXPECT_EQ(ReadFile(top / "e/Zarvo.Cfg"), Fixture("fresh.expected"));
    EXPECT_THAT(ListFolder(top / "f"), IsEmpty());
  }
}

// Ctrl-Z, then `bg`: the question's next read of the terminal stops the program again,
// the terminal left to the shell; `fg` brings the question back.
TEST_F(JobControlTest, CtrlZThenBgThenFg) {
  const termios before = StartShell();
  shell_.Type(Program() + "\n");
  const pid_t program = AtQuestion("e");
  ASSERT_GT(program, 0);
  shell_.Type("\x1a");
  ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  shell_.Type("bg\n");
  ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  EXPECT_TRUE(WaitForState(program, 'T'));
  EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "in the background";
  shell_.Type("fg\n");
  EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw again after fg";
  AnswerBoth(before, true);
}

// Started in the background, the program stops at the first question, and asks it once
// it is brought to the foreground.
TEST_F(JobControlTest, StartedInTheBackground) {
  const termios before = StartShell();
  shell_.Type(Program() + " &\n");
  ASSERT_TRUE(shell_.WaitFor("[Y/N]")) << shell_.screen();
  const pid_t program = WaitForProcessIn(top_ / "e");
  ASSERT_GT(program, 0);
  EXPECT_TRUE(WaitForState(program, 'T'));
  EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "in the background";
  shell_.Type("fg\n");
  EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw once in the foreground";
  AnswerBoth(before, false);
}

// In a process group that no shell looks after (here a session of its own), the kernel
// drops the stops that job control sends; one that stops the program anyway (SIGSTOP)
// waits for the SIGCONT that a supervisor sends. No wait hangs: the answer is taken and
// the run goes on.
TEST(OrphanedJobTest, StopsThatAreDroppedHangNothing) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGSTOP}) {
    SCOPED_TRACE(strsignal(stop));
    ScratchFolder top;
    mkdir((top / "e").c_str(), 0755);
    mkdir((top / "f").c_str(), 0755);
    const auto stop_at_question = [&] {
      const pid_t program = WaitForProcessIn(top / "e");
      ASSERT_GT(program, 0);
      kill(program, stop);
      if (stop != SIGSTOP) return;
      ASSERT_TRUE(WaitForState(program, 'T'));
      kill(program, SIGCONT);
    };
    // A program that hung would be ended by timeout, with 137, only after a bound that a
    // busy machine never reaches.
    const Outcome outcome = RunProgram(
        top.path(), {.arguments = {"e", "f"},
                     .input = "yn",
                     .input_after = "[Y/N]\n",
                     .at_input = stop_at_question,
                     .wrapper = {"/usr/bin/timeout", "-s", "KILL", "60", "/usr/bin/setsid"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(top / "e/Zarvo.Cfg"), Fixture("fresh.expected"));
    EXPECT_THAT(ListFolder(top / "f"), IsEmpty());
  }
}

// A signal at the first question, sent by kill to the program or typed at the terminal,
// which signals the whole job, also to a program started with SIGTERM blocked (a mask
// that some service managers leave): the program ends with the signal's status, no
// process of it is left, the terminal is as it was, and a "y" typed at the shell
// afterwards creates nothing.
struct SignalAtQuestion {
  const char* name;
  enum To { kProgram, kTerminal } to;
  int signal_number;  // or the key, for kTerminal
  int status;
  bool term_blocked = false;
};

void PrintTo(const SignalAtQuestion& c, std::ostream* out) { *out << c.name; }

class JobSignalTest : public JobControlTest,
                      public ::testing::WithParamInterface<SignalAtQuestion> {};

TEST_P(JobSignalTest, EndsTheProgramAndItsRun) {
  const SignalAtQuestion& c = GetParam();
  const termios before = StartShell();
  // Ctrl-\ ends the run as Ctrl-C does, where SIGQUIT comes with its default action.
  const std::string blocked = c.term_blocked ? "--block-signal=TERM " : "";
  shell_.Type("env --default-signal=QUIT " + blocked + Program() + "; echo \"status=$?\"\n");
  const pid_t program = AtQuestion("e");
  ASSERT_GT(program, 0);
  switch (c.to) {
    case SignalAtQuestion::kProgram:
      kill(program, c.signal_number);
      break;
    case SignalAtQuestion::kTerminal:
      shell_.Type(std::string(1, static_cast<char>(c.signal_number)));
      break;
  }
  EXPECT_TRUE(shell_.WaitFor("status=" + std::to_string(c.status) + "\r\n")) << shell_.screen();
  EXPECT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  EXPECT_TRUE(NoneWorksIn(top_ / "e"));
  EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag);
  EXPECT_EQ(shell_.Settings().c_iflag, before.c_iflag);
  shell_.Type("y\n");
  EXPECT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  EXPECT_THAT(ListFolder(top_ / "e"), IsEmpty());
  EXPECT_THAT(ListFolder(top_ / "f"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    AtTheFirstQuestion, JobSignalTest,
    ::testing::Values(
        SignalAtQuestion{"KillToTheProgram", SignalAtQuestion::kProgram, SIGKILL, 128 + SIGKILL},
        SignalAtQuestion{"TermToTheProgram", SignalAtQuestion::kProgram, SIGTERM, 128 + SIGTERM},
        SignalAtQuestion{"IntToTheProgram", SignalAtQuestion::kProgram, SIGINT, 255},
        SignalAtQuestion{"QuitToTheProgram", SignalAtQuestion::kProgram, SIGQUIT, 255},
        SignalAtQuestion{"KillWithTermBlocked", SignalAtQuestion::kProgram, SIGKILL,
                         128 + SIGKILL, true},
        SignalAtQuestion{"CtrlC", SignalAtQuestion::kTerminal, '\x03', 255},
        SignalAtQuestion{"CtrlBackslash", SignalAtQuestion::kTerminal, '\x1c', 255}),
    [](const ::testing::TestParamInfo<SignalAtQuestion>& instance) { return instance.param.name; });

}  // namespace
}  // namespace zarvo::testing
