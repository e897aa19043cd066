// Each ending signal that reaches the program while one of several directories' runs
// waits at its question ends the program there: when its status comes, nothing is left
// behind, and nothing is made afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "support/named_case.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

using ::testing::IsEmpty;

struct EndingSignal {
  std::string name;
  int signal_number;
  int status;      // the program's
  bool sanitizer;  // a sanitizer's runtime keeps its own handler of it
};

void PrintTo(const EndingSignal& c, std::ostream* out) { *out << c.name; }

// Every signal that ends a run: the keyboard's two, which end it as an interruption
// (255), those sent from outside, the fault signals when another process sends them, and
// each real-time signal, SIGRTMIN to SIGRTMAX.
std::vector<EndingSignal> EndingSignals() {
  std::vector<EndingSignal> signals = {
      {"SIGINT", SIGINT, 255, false},     {"SIGQUIT", SIGQUIT, 255, false},
      {"SIGTERM", SIGTERM, 0, false},     {"SIGHUP", SIGHUP, 0, false},
      {"SIGUSR1", SIGUSR1, 0, false},     {"SIGUSR2", SIGUSR2, 0, false},
      {"SIGALRM", SIGALRM, 0, false},     {"SIGVTALRM", SIGVTALRM, 0, false},
      {"SIGPROF", SIGPROF, 0, false},     {"SIGXCPU", SIGXCPU, 0, false},
      {"SIGIO", SIGIO, 0, false},         {"SIGPWR", SIGPWR, 0, false},
      {"SIGSTKFLT", SIGSTKFLT, 0, false}, {"SIGABRT", SIGABRT, 0, false},
      {"SIGSEGV", SIGSEGV, 0, true},      {"SIGBUS", SIGBUS, 0, true},
      {"SIGFPE", SIGFPE, 0, true},        {"SIGILL", SIGILL, 0, false},
      {"SIGTRAP", SIGTRAP, 0, false},     {"SIGSYS", SIGSYS, 0, false},
  };
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    const std::string name = signal_number == SIGRTMAX ? "SIGRTMAX"
                             : signal_number == SIGRTMIN
                                 ? "SIGRTMIN"
                                 : "SIGRTMIN_plus_" + std::to_string(signal_number - SIGRTMIN);
    signals.push_back({name, signal_number, 0, false});
  }
  for (EndingSignal& c : signals) {
    if (c.status == 0) c.status = 128 + c.signal_number;
  }
  return signals;
}

class EndingSignalTest : public ::testing::TestWithParam<EndingSignal> {};

// The signal is sent to the program, not to its job, while the first directory's run
// waits at the creation dialogue's question; the answer "y" is written only after the
// program's status has come.
TEST_P(EndingSignalTest, NothingIsLeftWhenTheStatusComes) {
  const EndingSignal& c = GetParam();
  if (c.sanitizer && ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizer handles this signal itself";
  ScratchFolder top;
  ASSERT_EQ(mkdir((top / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top / "b").c_str(), 0755), 0);
  WriteFile(top / "b/Zarvo.Cfg", Fixture("board-20004.cfg"));
  bool program_ended = false;
  pid_t left_working = -1;
  std::vector<std::string> left;
  const auto signal_at_question = [&] {
    const pid_t program = ProcessWorkingIn(top / "a");
    ASSERT_GT(program, 0) << "nothing works in a";
    ASSERT_EQ(kill(program, c.signal_number), 0);
    program_ended = WaitUntil([program] { return HasEnded(program); });
    // The program has ended, and its parent, this process, has its status to take.
    left_working = ProcessWorkingIn(top / "a");
    left = ListFolder(top / "a");
  };
  const Outcome outcome = RunProgram(top.path(), {.arguments = {"a", "b"},
                                                  .input = "y",
                                                  .input_after = "[Y/N]\n",
                                                  .at_input = signal_at_question});
  ASSERT_TRUE(program_ended);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(left_working, -1) << "a process goes on after the program's status";
  EXPECT_THAT(left, IsEmpty());
  // A process left going would take the answer and make the file.
  EXPECT_THAT(ListFolder(top / "a"), IsEmpty());
  EXPECT_EQ(outcome.out, kBanner + "==> a <==\n" + kDialogue);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("board-20004.cfg"));
}

// Started with SIGTERM blocked (a mask that some service managers leave), the program
// still tells a question from a hold: a fault signal that another process sends at the
// question ends it there, as without the mask, and no later directory is touched.
TEST(EndingSignalWithTermBlockedTest, SentFaultAtTheQuestionEndsTheProgram) {
  for (const int signal_number : {SIGABRT, SIGTRAP, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal_number));
    ScratchFolder top;
    ASSERT_EQ(mkdir((top / "a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top / "b").c_str(), 0755), 0);
    WriteFile(top / "b/Zarvo.Cfg", Fixture("board-20004.cfg"));
    const auto signal_at_question = [&] {
      const pid_t program = ProcessWorkingIn(top / "a");
      ASSERT_GT(program, 0) << "nothing works in a";
      ASSERT_EQ(kill(program, signal_number), 0);
      EXPECT_TRUE(WaitUntil([program] { return HasEnded(program); }));
    };
    const Outcome outcome = RunProgram(top.path(), {.arguments = {"a", "b"},
                                                    .input = "y",
                                                    .input_after = "[Y/N]\n",
                                                    .at_input = signal_at_question,
                                                    .wrapper = {"/usr/bin/env",
                                                                "--block-signal=TERM"}});
    EXPECT_EQ(outcome.status, 128 + signal_number);
    EXPECT_THAT(ListFolder(top / "a"), IsEmpty());
    EXPECT_EQ(ReadFile(top / "b/Zarvo.Cfg"), Fixture("board-20004.cfg"));
  }
}

INSTANTIATE_TEST_SUITE_P(EachEndingSignal, EndingSignalTest, ::testing::ValuesIn(EndingSignals()),
                         CaseName());

}  // namespace
}  // namespace zarvo::testing
