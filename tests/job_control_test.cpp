// Several directories under a shell's job control: the program and the run of the
// directory in hand are one job. Ctrl-Z stops both, and the shell gets its terminal only
// once the run has stopped; `fg` brings back the run and its question; a signal that
// ends the program or the run alone ends them both, leaves the terminal as it was and
// touches no later directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

  // Waits until the run in `board` asks its question with the terminal raw; gives it.
  pid_t RunAtQuestion(const std::string& board) {
    EXPECT_TRUE(shell_.WaitFor("[Y/N]")) << shell_.screen();
    EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << board;
    return WaitForProcessIn(top_ / board);
  }

  // A job is stopped for the shell only when the program and its run both are.
  void ExpectBothStopped(pid_t run) {
    EXPECT_TRUE(WaitForState(run, 'T')) << "the run";
    EXPECT_TRUE(WaitForState(ParentOf(run), 'T')) << "the program";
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
    RunAtQuestion("f");
    shell_.Type(e_created ? "n" : "y");
    ExpectTheEnd(before, e_created);
  }

  ScratchFolder top_;
  ShellOnTerminal shell_{{"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, top_.path()};
};

// Ctrl-Z at each question: the shell's prompt comes only once the run has stopped, so
// that no key typed at it reaches the run; `fg` makes the terminal raw again for the
// same question.
TEST_F(JobControlTest, CtrlZAndFgAtEachQuestion) {
  const termios before = StartShell();
  shell_.Type(Program() + "\n");
  for (const char* board : {"e", "f"}) {
    const pid_t run = RunAtQuestion(board);
    ASSERT_GT(run, 0) << board;
    shell_.Type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
    EXPECT_EQ(StateOf(run), 'T') << "the run is stopped when the prompt shows";
    EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "while stopped";
    shell_.Type("fg\n");
    EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw again after fg";
    shell_.Type(*board == 'e' ? "y" : "n");
  }
  ExpectTheEnd(before, true);
}

// A stop sent to the program alone (kill -TSTP, as a shell without job control or a
// supervisor sends it) stops its run too, and `fg` brings both back.
TEST_F(JobControlTest, StopSentToTheProgramStopsTheRun) {
  const termios before = StartShell();
  shell_.Type(Program() + "\n");
  const pid_t run = RunAtQuestion("e");
  ASSERT_GT(run, 0);
  kill(ParentOf(run), SIGTSTP);
  ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  ExpectBothStopped(run);
  EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "while stopped";
  shell_.Type("fg\n");
  EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw again after fg";
  AnswerBoth(before, true);
}

// Ctrl-Z, then `bg`: the run's next read of the terminal stops the whole job again, the
// terminal left to the shell; `fg` brings the question back.
TEST_F(JobControlTest, CtrlZThenBgThenFg) {
  const termios before = StartShell();
  shell_.Type(Program() + "\n");
  const pid_t run = RunAtQuestion("e");
  ASSERT_GT(run, 0);
  shell_.Type("\x1a");
  ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  shell_.Type("bg\n");
  ASSERT_TRUE(shell_.WaitForPrompt()) << shell_.screen();
  ExpectBothStopped(run);
  EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "in the background";
  shell_.Type("fg\n");
  EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw again after fg";
  AnswerBoth(before, true);
}

// Started in the background, the job stops at the first question as a whole, and asks
// it once it is brought to the foreground.
TEST_F(JobControlTest, StartedInTheBackground) {
  const termios before = StartShell();
  shell_.Type(Program() + " &\n");
  ASSERT_TRUE(shell_.WaitFor("[Y/N]")) << shell_.screen();
  const pid_t run = WaitForProcessIn(top_ / "e");
  ASSERT_GT(run, 0);
  ExpectBothStopped(run);
  EXPECT_EQ(shell_.Settings().c_lflag, before.c_lflag) << "in the background";
  shell_.Type("fg\n");
  EXPECT_TRUE(shell_.WaitForSettings(IsRaw)) << "raw once in the foreground";
  AnswerBoth(before, false);
}

// In a process group that no shell looks after (here a session of its own), the kernel
// drops the stops that job control sends; one that stops the run anyway (SIGSTOP) is
// taken for Ctrl-Z, and the run is continued again. No wait hangs: the answer is taken
// and the run goes on.
TEST(OrphanedJobTest, StopsThatAreDroppedHangNothing) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGSTOP}) {
    SCOPED_TRACE(strsignal(stop));
    ScratchFolder top;
    mkdir((top / "e").c_str(), 0755);
    mkdir((top / "f").c_str(), 0755);
    const auto stop_at_question = [&] {
      const pid_t run = WaitForProcessIn(top / "e");
      ASSERT_GT(run, 0);
      kill(stop == SIGSTOP ? run : ParentOf(run), stop);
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

// A signal at the first question, sent by kill to the program or to the run alone, or
// typed at the terminal, which signals the whole job: the program ends with the run's
// status, no process of it is left, the terminal is as it was, and a "y" typed at the
// shell afterwards creates nothing.
struct SignalAtQuestion {
  const char* name;
  enum To { kProgram, kRun, kTerminal } to;
  int signal_number;  // or the key, for kTerminal
  int status;
};

class JobSignalTest : public JobControlTest,
                      public ::testing::WithParamInterface<SignalAtQuestion> {};

TEST_P(JobSignalTest, EndsTheProgramAndItsRun) {
  const SignalAtQuestion& c = GetParam();
  const termios before = StartShell();
  // Ctrl-\ ends the run as Ctrl-C does, where SIGQUIT comes with its default action.
  shell_.Type("env --default-signal=QUIT " + Program() + "; echo \"status=$?\"\n");
  const pid_t run = RunAtQuestion("e");
  ASSERT_GT(run, 0);
  switch (c.to) {
    case SignalAtQuestion::kProgram:
      kill(ParentOf(run), c.signal_number);
      break;
    case SignalAtQuestion::kRun:
      kill(run, c.signal_number);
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
        SignalAtQuestion{"KillToTheRun", SignalAtQuestion::kRun, SIGKILL, 128 + SIGKILL},
        SignalAtQuestion{"TermToTheRun", SignalAtQuestion::kRun, SIGTERM, 128 + SIGTERM},
        SignalAtQuestion{"IntToTheRun", SignalAtQuestion::kRun, SIGINT, 255},
        SignalAtQuestion{"QuitToTheRun", SignalAtQuestion::kRun, SIGQUIT, 255},
        SignalAtQuestion{"CtrlC", SignalAtQuestion::kTerminal, '\x03', 255},
        SignalAtQuestion{"CtrlBackslash", SignalAtQuestion::kTerminal, '\x1c', 255}),
    [](const ::testing::TestParamInfo<SignalAtQuestion>& instance) { return instance.param.name; });

}  // namespace
}  // namespace zarvo::testing
