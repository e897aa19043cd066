// Whole-program tests: the built zarvo-convert run in a folder of the test's own, with the
// whole transcript, the exit status and the folder's files checked afterwards.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/named_case.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(ProgramTest, ConvertsEachLayoutItAccepts) {
  struct Case {
    const char* input;
    const char* expected;
    std::string reading;
    std::string err;
  };
  const Case cases[] = {
      {"board-102.cfg", "board-102.expected", "- Reading old configuration file. Version: 1.02\n",
       "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name was written as a semicolon\n"},
      {"board-20004.cfg", "board-20004.expected",
       "- Reading old configuration file. Version: 2.00.04\n", ""},
      {"board-2000x.cfg", "board-2000x.expected",
       "- Reading old configuration file. Version: 2.00.03\n", ""},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture(c.input));
    const Outcome outcome = RunProgram(board.path());
    EXPECT_EQ(outcome.out, Transcript(kChecking + c.reading + kSaved)) << c.input;
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture(c.expected)) << c.input;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
}

// A file that went through a Unix tool has lines ended by a bare LF. It is told by its
// first line end, and converted to the very file its CR LF original gives.
TEST(ProgramTest, ConvertsFilesWithUnixLineEnds) {
  struct Case {
    const char* input;
    const char* expected;
    const char* version;
    const char* notes;  // after the note on the line ends
  };
  const char* const comma =
      "zarvo-convert: Zarvo.Cfg: area 2: each comma in its name was written as a semicolon\n";
  const Case cases[] = {
      {"board-102.cfg", "board-102.expected", "1.02", comma},
      {"board-20004.cfg", "board-20004.expected", "2.00.04", ""},
      {"board-2000x.cfg", "board-2000x.expected", "2.00.03", ""},
      {"board-20004.expected", "board-20004.expected", "2.00", ""},  // not yet ready for the board
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", WithoutCr(Fixture(c.input)));
    const Outcome outcome = RunProgram(board.path());
    EXPECT_EQ(outcome.out, Transcript(kChecking + "- Reading old configuration file. Version: " +
                                      c.version + "\n" + kSaved))
        << c.input;
    EXPECT_EQ(outcome.err, "zarvo-convert: Zarvo.Cfg: had Unix line ends (LF); it was written "
                           "with CR LF\n" + std::string(c.notes))
        << c.input;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture(c.expected)) << c.input;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
}

// Only the first line end decides. In a Unix file a CR LF or a lone CR still ends a line;
// in a CR LF file a lone LF stays a character of its field, as it always has.
TEST(ProgramTest, FirstLineEndDecidesHowLinesEnd) {
  const std::string areas = "255,0,,\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::string sysop;  // line 2 of the saved file
    std::string bbs;    // line 3
    bool unix_note;
  };
  // A byte 26 ends the data: the fields after it are read empty.
  const Case cases[] = {
      {"a Unix file with a CR LF line", "2.00.04\nJo\r\nBoard\nA\nA2\n0\n" + areas, "Jo", "Board",
       true},
      {"a Unix file with a lone CR", "2.00.04\nJo\rBoard\nA\nA2\n0\n" + areas, "Jo", "Board", true},
      {"a CR LF file with a lone LF", "2.00.04\r\nJo\nX\r\nBoard\r\nA\r\nA2\r\n0\r\n" + areas,
       "Jo\nX", "Board", false},
      {"a byte 26 before the first line end", "2.00.04\x1a\nJo\n", "", "", false},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", c.file);
    const Outcome outcome = RunProgram(board.path());
    EXPECT_EQ(outcome.status, 0) << c.what;
    const std::string saved = ReadFile(board / "Zarvo.Cfg");
    EXPECT_THAT(saved, ::testing::StartsWith("2.00\r\n" + c.sysop + "\r\n" + c.bbs + "\r\n"))
        << c.what;
    EXPECT_EQ(outcome.err.find("Unix line ends") != std::string::npos, c.unix_note) << c.what;
  }
}

// The 2.00 layout splits an area line at its first three commas, so a comma in a name
// (which 1.02 keeps on a line of its own) is written as a semicolon, and said so, up to
// the last area, 255.
TEST(ProgramTest, CommasInAreaNamesAreWrittenAsSemicolons) {
  std::string file = "1.02\r\nJo, the sysop\r\nBoard, north\r\n2\r\n280/1\r\n0\r\n";
  file += "7\r\n1\r\nLocal, fast\r\nD:\\MSG,1\\\r\n";
  file += "9\r\n1\r\n,a,,b,\r\nE:\\\r\n";
  file += "255\r\n1\r\nLast, one\r\nF:\\\r\n";
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", file);
  const Outcome outcome = RunProgram(board.path());
  EXPECT_EQ(outcome.status, 0);
  const std::string saved = ReadFile(board / "Zarvo.Cfg");
  EXPECT_THAT(saved, HasSubstr("\r\nJo, the sysop\r\nBoard, north\r\n"));  // lines of their own
  EXPECT_THAT(saved, HasSubstr("\r\n7,1,Local; fast,D:\\MSG,1\\\r\n"));  // a path keeps its commas
  EXPECT_THAT(saved, HasSubstr("\r\n9,1,;a;;b;,E:\\\r\n"));
  EXPECT_THAT(saved, HasSubstr("\r\n255,1,Last; one,F:\\\r\n"));
  EXPECT_EQ(
      outcome.err,
      "zarvo-convert: Zarvo.Cfg: area 7: each comma in its name was written as a semicolon\n"
      "zarvo-convert: Zarvo.Cfg: area 9: each comma in its name was written as a semicolon\n"
      "zarvo-convert: Zarvo.Cfg: area 255: each comma in its name was written as a semicolon\n");
}

// Past 20 notes, the rest are counted in one line; with 20 or fewer there is no such
// line. Each file has Unix line ends (one note) and areas with a comma (one note each).
TEST(ProgramTest, NotesStopAfterTwentyLines) {
  struct Case {
    int areas;
    const char* more;  // the last line, after 20 notes
  };
  const Case cases[] = {{18, ""}, {19, ""}, {20, "zarvo-convert: and 1 more notes\n"},
                        {30, "zarvo-convert: and 11 more notes\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.areas) + " areas");
    std::string file = "1.02\r\nJo\r\nBoard\r\n2\r\n280/1\r\n0\r\n";
    for (int area = 0; area < c.areas; ++area) {
      file += std::to_string(area) + "\r\n1\r\na,b\r\nP\r\n";
    }
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", WithoutCr(file));
    const Outcome outcome = RunProgram(board.path());
    EXPECT_EQ(outcome.status, 0);
    std::string notes =
        "zarvo-convert: Zarvo.Cfg: had Unix line ends (LF); it was written with CR LF\n";
    for (int area = 0; area < std::min(c.areas, 19); ++area) {
      notes += "zarvo-convert: Zarvo.Cfg: area " + std::to_string(area) +
               ": each comma in its name was written as a semicolon\n";
    }
    EXPECT_EQ(outcome.err, notes + c.more);
  }
}

// The first line decides, byte for byte; the reader's message shows its first 10 bytes.
TEST(ProgramTest, DispatchesOnTheFirstLine) {
  const std::string comma04 = "\r\nS\r\nB\r\nA\r\nA2\r\n0\r\n255,0,,\r\n";
  const std::string comma0x = "\r\nS\r\nB\r\nA\r\n0\r\n255,0,,\r\n";
  const std::string groups102 = "\r\nS\r\nB\r\n1\r\n2/3\r\n0\r\n";
  const std::string current = "The configuration file is already ok to use in ZARVO 2.00\n";
  const std::string unknown = "Unknown version, or version before 1.02. Can't convert!\n";
  const std::string reading = "- Reading old configuration file. Version: ";
  struct Case {
    std::string file;
    std::string outcome;  // what follows the check's own line; the file is kept unless saved
  };
  const Case cases[] = {
      {"2.00" + comma04, current},
      {"2.00\x1a" + comma04, current},
      {"2.00.04abcdef" + comma04, reading + "2.00.04abc\n" + kSaved},
      {"2.00.04" + comma04, reading + "2.00.04\n" + kSaved},
      {"2.00.07" + comma0x, reading + "2.00.07\n" + kSaved},
      {"2.00.0" + comma0x, reading + "2.00.0\n" + kSaved},
      {"1.02" + groups102, reading + "1.02\n" + kSaved},
      {"2.00 " + comma04, unknown},
      {"2.00.1" + comma04, unknown},
      {"2.0" + comma04, unknown},
      {"1.02 " + groups102, unknown},
      {"1.01" + groups102, unknown},
      {"", unknown},
      {"\r\n2.00" + comma04, unknown},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", c.file);
    const Outcome outcome = RunProgram(board.path());
    EXPECT_EQ(outcome.out, Transcript(kChecking + c.outcome)) << c.file;
    EXPECT_EQ(outcome.status, 0);
    const bool saved = c.outcome.ends_with(kSaved);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg") == c.file, !saved) << c.file;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
}

TEST(ProgramTest, CreationDialogueThroughAPipe) {
  struct Case {
    std::string input;
    bool creates;
  };
  for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"yes\n", true}, Case{"n", false},
                        Case{"\n", false}, Case{"", false}, Case{"\x1b[A", false}}) {
    ScratchFolder board;
    const Outcome outcome = RunProgram(board.path(), {.input = c.input});
    EXPECT_EQ(outcome.out, Transcript(kDialogue + (c.creates ? kSaved : ""))) << c.input;
    EXPECT_EQ(outcome.status, 0);
    if (c.creates) {
      EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("fresh.expected"));
    } else {
      EXPECT_THAT(ListFolder(board.path()), IsEmpty()) << c.input;
    }
  }
}

TEST(ProgramTest, CreationDialogueOnATerminal) {
  struct Case {
    std::string keys;
    bool type_ahead;
    bool creates;
  };
  const Case cases[] = {
      {"y", false, true},         {"Y", false, true},       {"n", false, false},
      {"\r", false, false},       {"\x1b[A", false, false},  // a cursor key
      {"\x1b[15~", false, false},                            // F5
      {"y", true, true},                                     // typed before the question
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    const TerminalOutcome outcome = RunOnTerminal(board.path(), c.keys, c.type_ahead);
    EXPECT_EQ(outcome.screen, Transcript(kDialogue + (c.creates ? kSaved : "")));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.unread_input, 0) << "the rest of the key is left for the shell";
    EXPECT_EQ(outcome.after.c_lflag, outcome.before.c_lflag);
    EXPECT_EQ(outcome.after.c_iflag, outcome.before.c_iflag);
    EXPECT_EQ(ListFolder(board.path()).size(), c.creates ? 1u : 0u);
  }
}

TEST(ProgramTest, CtrlCAtTheQuestionEndsWith255AndRestoresTheTerminal) {
  ScratchFolder board;
  const TerminalOutcome outcome = RunOnTerminal(board.path(), "\x03");
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.screen, kBanner + kDialogue);
  EXPECT_EQ(outcome.after.c_lflag, outcome.before.c_lflag);
  EXPECT_EQ(outcome.after.c_iflag, outcome.before.c_iflag);
  EXPECT_EQ(outcome.after.c_cc[VMIN], outcome.before.c_cc[VMIN]);
  EXPECT_THAT(ListFolder(board.path()), IsEmpty());
}

// Ctrl-\ is taken as Ctrl-C; any other ending signal ends the run as it would. The
// runner allows core files: an empty folder also shows that none was left.
TEST(ProgramTest, TerminationAtTheQuestionRestoresTheTerminal) {
  const std::pair<int, int> cases[] = {
      {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP},     {SIGQUIT, 255},
      {SIGUSR1, 128 + SIGUSR1}, {SIGXCPU, 128 + SIGXCPU},   {SIGALRM, 128 + SIGALRM},
      {SIGPROF, 128 + SIGPROF}, {SIGRTMIN, 128 + SIGRTMIN},
  };
  for (const auto& [signal_number, status] : cases) {
    ScratchFolder board;
    const TerminalOutcome outcome = SignalOnTerminal(board.path(), signal_number);
    EXPECT_EQ(outcome.status, status) << strsignal(signal_number);
    EXPECT_EQ(outcome.after.c_lflag, outcome.before.c_lflag);
    EXPECT_EQ(outcome.after.c_iflag, outcome.before.c_iflag);
    EXPECT_THAT(ListFolder(board.path()), IsEmpty());
  }
}

void ExpectSameSettings(const termios& actual, const termios& expected, const char* when) {
  EXPECT_EQ(actual.c_lflag, expected.c_lflag) << when;
  EXPECT_EQ(actual.c_iflag, expected.c_iflag) << when;
  EXPECT_EQ(actual.c_cc[VMIN], expected.c_cc[VMIN]) << when;
  EXPECT_EQ(actual.c_cc[VTIME], expected.c_cc[VTIME]) << when;
}

// The shell gets its terminal back while the program is stopped, and after `fg` the
// question reads one key again. dash leaves the terminal as the job left it; bash puts its
// own settings back at the stop but not at `fg`.
TEST(ProgramTest, CtrlZAndFgAtTheQuestion) {
  const std::vector<std::string> shells[] = {
      {"/bin/sh", "-i"},
      {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"},
  };
  for (const std::vector<std::string>& command : shells) {
    SCOPED_TRACE(command.front());
    ScratchFolder board;
    ShellOnTerminal shell(command, board.path());
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    const termios before = shell.Settings();
    shell.Type(ProgramBinary() + "\n");
    ASSERT_TRUE(shell.WaitFor("[Y/N]")) << shell.screen();
    ASSERT_TRUE(shell.WaitForSettings(IsRaw));

    shell.Type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    ExpectSameSettings(shell.Settings(), before, "while stopped");

    shell.Type("fg\n");
    EXPECT_TRUE(shell.WaitForSettings(IsRaw)) << "raw again after fg";
    shell.Type("y");
    EXPECT_TRUE(shell.WaitFor("Done....")) << shell.screen();
    EXPECT_TRUE(shell.WaitForPrompt()) << shell.screen();
    ExpectSameSettings(shell.Settings(), before, "after the run");
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("fresh.expected"));
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
}

// A non-blocking standard input has nothing to read yet: the program waits for the key.
TEST(ProgramTest, NonBlockingInputWaitsForTheAnswer) {
  for (const std::string input : {"y", ""}) {
    ScratchFolder board;
    const Outcome outcome = RunProgram(
        board.path(), {.input = input, .nonblocking_input = true, .input_after = "[Y/N]\n"});
    EXPECT_EQ(outcome.out, Transcript(kDialogue + (input == "y" ? kSaved : ""))) << input;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ListFolder(board.path()).size(), input == "y" ? 1u : 0u);
  }
}

// Sets or clears an inode flag of the folder or file `path`: FS_APPEND_FL (chattr +a) or
// FS_IMMUTABLE_FL (chattr +i); false where that fails.
bool SetInodeFlag(const std::string& path, int flag, bool on) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// In an append-only or an immutable folder no rename can put the new file in place: the
// save is refused before anything is made, with the system's reason, which says nothing
// of the owner. With a directory on the command line, the line names the file by its path.
struct FlaggedFolder {
  const char* name;
  const char* flag_name;
  int flag;
  std::string directory;  // given on the command line, or none
  std::vector<std::string> arguments;
  std::string err;
};

void PrintTo(const FlaggedFolder& c, std::ostream* out) { *out << c.name; }

class FlaggedFolderTest : public ::testing::TestWithParam<FlaggedFolder> {};

TEST_P(FlaggedFolderTest, SaveIsRefusedBeforeAnythingIsMade) {
  const FlaggedFolder& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "such a folder needs root (CAP_LINUX_IMMUTABLE)";
  ScratchFolder top;
  const std::string board = c.directory.empty() ? top.path() : top / c.directory;
  if (!c.directory.empty()) mkdir(board.c_str(), 0755);
  WriteFile(board + "/Zarvo.Cfg", Fixture("board-102.cfg"));
  if (!SetInodeFlag(board, c.flag, true)) {
    GTEST_SKIP() << "the scratch folder's file system has no " << c.flag_name << " folders";
  }
  const std::string before = FolderState(board);
  std::vector<std::string> arguments = c.arguments;
  if (!c.directory.empty()) arguments.push_back(c.directory);
  const Outcome outcome = RunProgram(top.path(), {.arguments = arguments});
  const std::string after = FolderState(board);
  ASSERT_TRUE(SetInodeFlag(board, c.flag, false));
  EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kCantWrite));
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.status, EPERM);
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, FlaggedFolderTest,
    ::testing::Values(
        FlaggedFolder{"AppendOnly", "append-only", FS_APPEND_FL, "", {},
                      "zarvo-convert: Zarvo.Cfg: Operation not permitted\n"},
        FlaggedFolder{"AppendOnlyNamedOnTheCommandLine", "append-only", FS_APPEND_FL, "d", {},
                      "zarvo-convert: d/Zarvo.Cfg: Operation not permitted\n"},
        FlaggedFolder{"AppendOnlyWithABackup", "append-only", FS_APPEND_FL, "", {"-b"},
                      "zarvo-convert: Zarvo.Cfg: Operation not permitted\n"},
        FlaggedFolder{"Immutable", "immutable", FS_IMMUTABLE_FL, "", {},
                      "zarvo-convert: Zarvo.Cfg: Operation not permitted\n"}),
    CaseName());

// An immutable file of another owner is refused for what it is, with the system's reason,
// as the same file of root's is: root may keep any owner, and the refusal of the
// immutable file is not taken for the owner's.
TEST(ProgramTest, ImmutableFileOfAnotherOwnerIsRefusedForItsOwnReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (CAP_LINUX_IMMUTABLE), who may keep any owner";
  ScratchFolder board;
  const std::string file = board / "Zarvo.Cfg";
  WriteFile(file, Fixture("board-102.cfg"));
  ASSERT_EQ(chown(file.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
  if (!SetInodeFlag(file, FS_IMMUTABLE_FL, true)) {
    GTEST_SKIP() << "the scratch folder's file system has no immutable files";
  }
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-n"}, {"-b"}}) {
    const Outcome outcome = RunProgram(board.path(), {.arguments = arguments});
    const std::string what = arguments.empty() ? "a run" : arguments[0];
    EXPECT_EQ(outcome.err, "zarvo-convert: Zarvo.Cfg: Operation not permitted\n") << what;
    EXPECT_EQ(outcome.status, EPERM) << what;
  }
  ASSERT_TRUE(SetInodeFlag(file, FS_IMMUTABLE_FL, false));
  EXPECT_EQ(ReadFile(file), Fixture("board-102.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

// An entry of that name that does not open is the operator's file, not a missing one.
TEST(ProgramTest, EntryThatDoesNotOpenIsReportedNotReplaced) {
  struct Case {
    const char* what;
    void (*make)(const ScratchFolder&);
    int status;
    const char* err;  // the line that says why
  };
  const Case cases[] = {
      {"a directory", [](const ScratchFolder& b) { mkdir((b / "Zarvo.Cfg").c_str(), 0755); }, 21,
       "zarvo-convert: Zarvo.Cfg: Is a directory\n"},
      {"a FIFO", [](const ScratchFolder& b) { mkfifo((b / "Zarvo.Cfg").c_str(), 0644); }, 22,
       "zarvo-convert: Zarvo.Cfg: not a regular file\n"},
      {"a dangling link",
       [](const ScratchFolder& b) { ASSERT_EQ(symlink("gone", (b / "Zarvo.Cfg").c_str()), 0); }, 2,
       "zarvo-convert: Zarvo.Cfg: No such file or directory\n"},
      {"a loop of links",
       [](const ScratchFolder& b) {
         ASSERT_EQ(symlink("Zarvo.Cfg", (b / "Zarvo.Cfg").c_str()), 0);
       },
       40, "zarvo-convert: Zarvo.Cfg: Too many levels of symbolic links\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    c.make(board);
    const Outcome outcome = RunProgram(board.path(), {.input = "y"});
    EXPECT_EQ(outcome.out, Transcript(kCantRead)) << c.what;
    EXPECT_EQ(outcome.err, c.err) << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << c.what;
  }
}

TEST(ProgramTest, FileWithoutReadPermissionIsReported) {
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder board;
  chmod(board.path().c_str(), 0777);
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  chmod((board / "Zarvo.Cfg").c_str(), 0200);
  const Outcome outcome = RunProgram(board.path(), {.input = "y", .unprivileged = true});
  EXPECT_EQ(outcome.out, Transcript(kCantRead));
  EXPECT_EQ(outcome.status, 13);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
}

TEST(ProgramTest, ReadOnlyFileOrFolderIsReportedAndUntouched) {
  // Run as nobody when this is root, who may write anything; else as this user.
  if (geteuid() == 0) {
    if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  }
  struct Case {
    const char* what;
    mode_t file_mode;
    mode_t folder_mode;
  };
  for (const Case& c : {Case{"read-only file", 0444, 0777}, Case{"read-only folder", 0666, 0555}}) {
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    chmod((board / "Zarvo.Cfg").c_str(), c.file_mode);
    chmod(board.path().c_str(), c.folder_mode);
    const Outcome outcome = RunProgram(board.path(), {.unprivileged = true});
    EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kCantWrite)) << c.what;
    EXPECT_EQ(outcome.status, 13) << c.what;
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg")) << c.what;
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << c.what;
  }
}

TEST(ProgramTest, FreshFileInAReadOnlyFolderIsReported) {
  // Run as nobody when this is root, who may write anything; else as this user.
  if (geteuid() == 0) {
    if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  }
  ScratchFolder board;
  chmod(board.path().c_str(), 0555);
  // Refused before the question: no answer could make the file.
  const Outcome outcome = RunProgram(board.path(), {.input = "y", .unprivileged = true});
  EXPECT_EQ(outcome.out, Transcript("ERROR: Can't find the configuration file.\n" + kCantWrite));
  EXPECT_EQ(outcome.status, 13);
  EXPECT_THAT(ListFolder(board.path()), IsEmpty());
}

// A conversion keeps the old file's mode whole, its set-user-ID, set-group-ID and sticky
// bits too, whatever the umask; the dialogue's fresh file is made as any new file is:
// 0666 limited by the umask.
TEST(ProgramTest, NewFileModeInPlace) {
  struct Case {
    mode_t old_mode;  // 0: no file, the dialogue makes one
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {04755, 022, 04755}, {02750, 027, 02750}, {01644, 022, 01644}, {06755, 077, 06755},
      {0640, 002, 0640},   {0, 002, 0664},      {0, 022, 0644},      {0, 077, 0600},
  };
  std::string cannot_run;  // the rows this machine cannot run, and why
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << std::oct << c.old_mode << ", umask " << c.umask);
    ScratchFolder board;
    if (c.old_mode != 0) {
      WriteFile(board / "Zarvo.Cfg", Fixture("board-20004.cfg"));
      if (const std::string why = CannotGiveMode(board / "Zarvo.Cfg", c.old_mode); !why.empty()) {
        cannot_run += (cannot_run.empty() ? "" : "; ") + why;
        continue;
      }
    }
    const mode_t saved = umask(c.umask);
    const Outcome outcome = RunProgram(board.path(), {.input = "y"});
    umask(saved);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(StatusOf(board / "Zarvo.Cfg").st_mode & 07777, c.expected);
    EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
  }
  if (!cannot_run.empty()) GTEST_SKIP() << "rows left out, " << cannot_run;
}

// The folder's sync after the rename fails (EIO, given by strace): the new file is in
// place, and the report says so, not that the file is unchanged.
TEST(ProgramTest, FailedFolderSyncAfterTheRename) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime does not run under ptrace";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-20004.cfg"));
  // The first fsync is the fresh file's, the second the folder's.
  const Outcome outcome = RunProgram(
      board.path(), {.wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
                                 "inject=fsync:error=EIO:when=2"}});
  EXPECT_EQ(outcome.status, EIO);
  EXPECT_EQ(outcome.out, kBanner + kChecking +
                             "- Reading old configuration file. Version: 2.00.04\n"
                             "- Saving new configuration file.\n");
  EXPECT_EQ(outcome.err,
            "Runtime error 005 at 0002:0007.\n"
            "zarvo-convert: could not sync the folder that holds 'Zarvo.Cfg': Input/output "
            "error; the new 'Zarvo.Cfg' is in place\n");
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-20004.expected"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

TEST(ProgramTest, FullDiskLeavesTheOldFileWhole) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  const Outcome outcome = RunProgram(board.path(), {.file_size_limit = 1000});
  EXPECT_EQ(outcome.out, kBanner + kChecking +
                             "- Reading old configuration file. Version: 1.02\n"
                             "- Saving new configuration file.\n");
  EXPECT_THAT(outcome.err, ::testing::MatchesRegex("Runtime error 101 at 0002:0001\\.\n"
                                                   "zarvo-convert: could not write 'Zarvo\\.Cfg\\."
                                                   "[A-Za-z0-9]{6}': File too large; "
                                                   "'Zarvo\\.Cfg' is unchanged\n"));
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

// A file of many megabytes is read and replaced like a small one.
TEST(ProgramTest, BigFileIsConvertedLikeAnyOther) {
  ScratchFolder board;
  std::string big = Fixture("board-102.cfg");
  for (int line = 0; line < 9 << 20; ++line) big += "\r\n";  // 18 MiB of trailing blank lines
  WriteFile(board / "Zarvo.Cfg", big);
  big.clear();
  const Outcome outcome = RunProgram(board.path());
  EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kSaved));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

// The report names the file as the run found it, the line as the line rules count it,
// and the token, with the bytes a console line cannot show as \xNN.
TEST(ProgramTest, MalformedNumberIsFatalAndTheFileUntouched) {
  struct Case {
    const char* name;
    std::string file;
    std::string words;
  };
  const Case cases[] = {
      {"Zarvo.Cfg", "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\nx\r\n",
       "Zarvo.Cfg:7: 'x' is not a number; 'Zarvo.Cfg' is unchanged"},
      {"ZARVO.CFG", "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\n\r\n\r\n7\r\n4\xe9\"\x7f\r\n",
       "ZARVO.CFG:10: '4\\xE9\"\\x7F' is not a number; 'ZARVO.CFG' is unchanged"},
      {"Zarvo.Cfg", "2.00.04\nS\nB\nA\nA2\n\n\n\r\n12x\n",  // Unix line ends
       "Zarvo.Cfg:9: '12x' is not a number; 'Zarvo.Cfg' is unchanged"},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    WriteFile(board / c.name, c.file);
    const Outcome outcome = RunProgram(board.path());
    EXPECT_THAT(outcome.out, ::testing::StartsWith(kBanner + kChecking + "- Reading old"));
    EXPECT_THAT(outcome.out,
                ::testing::EndsWith("\n- Reading old configuration file. Version: " +
                                    c.file.substr(0, c.file.find_first_of("\r\n")) + "\n"));
    EXPECT_EQ(outcome.err, "Runtime error 106 at 0001:0002.\nzarvo-convert: " + c.words + "\n");
    EXPECT_EQ(outcome.status, 106);
    EXPECT_EQ(ReadFile(board / c.name), c.file);
  }
}

// A malformed slot number stops the reading where it stands: the slot it would have
// named is never taken for filled again, nor is anything after it listed, under -v or in
// a dry run, which list what the file loses.
TEST(ProgramTest, MalformedSlotNumberListsNothingAfterIt) {
  const std::string file =
      "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\n0\r\n1\r\nFirst\r\nC:\\\r\nx\r\n1\r\n"
      "Second\r\nD:\\\r\n";
  for (const char* option : {"-v", "-n"}) {
    SCOPED_TRACE(option);
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", file);
    const Outcome outcome = RunProgram(board.path(), {.arguments = {option}});
    EXPECT_EQ(outcome.err,
              "Runtime error 106 at 0001:0002.\n"
              "zarvo-convert: Zarvo.Cfg:11: 'x' is not a number; 'Zarvo.Cfg' is unchanged\n");
    EXPECT_EQ(outcome.status, 106);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), file);
  }
}

TEST(ProgramTest, BoardCopiedFromAnotherSystemKeepsItsFileName) {
  ScratchFolder board;
  WriteFile(board / "ZARVO.CFG", Fixture("board-20004.cfg"));
  WriteFile(board / "zarvo.cfg", Fixture("board-102.cfg"));
  const Outcome outcome = RunProgram(board.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, HasSubstr("Version: 2.00.04\n"));  // "ZARVO.CFG" comes first
  EXPECT_EQ(ReadFile(board / "ZARVO.CFG"), Fixture("board-20004.expected"));
  EXPECT_EQ(ReadFile(board / "zarvo.cfg"), Fixture("board-102.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("ZARVO.CFG", "zarvo.cfg"));
}

TEST(ProgramTest, LinkedFileIsReplacedBehindTheLink) {
  ScratchFolder board;
  mkdir((board / "shared").c_str(), 0755);
  WriteFile(board / "shared/board.cfg", Fixture("board-102.cfg"));
  ASSERT_EQ(symlink("shared/board.cfg", (board / "Zarvo.Cfg").c_str()), 0);
  ASSERT_EQ(RunProgram(board.path()).status, 0);
  EXPECT_TRUE(S_ISLNK(StatusOf(board / "Zarvo.Cfg").st_mode));
  EXPECT_EQ(ReadFile(board / "shared/board.cfg"), Fixture("board-102.expected"));
  EXPECT_THAT(ListFolder(board / "shared"), ElementsAre("board.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "shared"));
}

// A closed standard output is a failed console, as for ls: the file is converted all the
// same, and the status says what was lost; the transcript never ends up in the file.
TEST(ProgramTest, ClosedStandardOutputNeverEndsUpInTheFile) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  EXPECT_EQ(RunProgram(board.path(), {.closed_output = true}).status, EBADF);
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
}

TEST(ProgramTest, CommandLine) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  const Outcome help = RunProgram(board.path(), {.arguments = {"--help"}});
  EXPECT_THAT(help.out,
              ::testing::StartsWith("Usage: zarvo-convert [OPTION]... [DIRECTORY]...\n\n"));
  for (const char* option : {"-n, --dry-run", "-b, --backup", "-o, --output=FILE", "--check",
                             "-v, --verbose", "-h, --help", "--version", "\n  --  "}) {
    EXPECT_THAT(help.out, HasSubstr(option));
  }
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
  for (const std::vector<std::string>& same :
       {std::vector<std::string>{"-h"}, {"--he"}, {"--help", "x"}, {"x", "-nh", "y"}}) {
    const Outcome outcome = RunProgram(board.path(), {.arguments = same});
    EXPECT_EQ(outcome.out, help.out) << same.back();
    EXPECT_EQ(outcome.status, 0);
  }

  const Outcome version = RunProgram(board.path(), {.arguments = {"board", "--vers"}});
  // Scripts read the first line alone; help2man reads the rest as the copyright.
  EXPECT_EQ(version.out,
            "zarvo-convert 2.00\n"
            "Copyright (C) 2026 the zarvo-convert developers.\n"
            "License MIT (Expat): <https://spdx.org/licenses/MIT.html>.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.status, 0);

  struct Wrong {
    std::vector<std::string> arguments;
    std::string line;
  };
  const Wrong wrongs[] = {
      {{"-x"}, "zarvo-convert: unknown option '-x'"},
      {{"--bogus", "--help"}, "zarvo-convert: unknown option '--bogus'"},
      {{"--ver"}, "zarvo-convert: option '--ver' is ambiguous"},
      {{"--help=x"}, "zarvo-convert: option '--help' takes no argument"},
      {{"-o"}, "zarvo-convert: option '-o' needs an argument"},
      {{"-n", "-o", "x"}, "zarvo-convert: options '-o' and '-n' cannot be used together"},
      {{"-o", "-", "a", "b"},
       "zarvo-convert: option '-o' takes one directory: more than one given: 'b'"},
  };
  for (const Wrong& wrong : wrongs) {
    const Outcome outcome = RunProgram(board.path(), {.arguments = wrong.arguments});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, wrong.line + "\nTry 'zarvo-convert --help' for more information.\n");
    EXPECT_EQ(outcome.status, 64);
  }
  for (const std::string missing : {"nowhere", ""}) {
    const Outcome outcome = RunProgram(board.path(), {.arguments = {missing}});
    EXPECT_EQ(outcome.err,
              "zarvo-convert: cannot enter '" + missing + "': No such file or directory\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.status, 64);
  }
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));  // nothing touched so far
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg"));
}

// With -v, each thing the 2.00 layout will not keep as it stands is one line on standard
// error, at the line of the file it comes from. Without -v the run says none of it, and
// with or without, standard output and the saved file are the same. A dry run lists the
// same lines, and writes nothing.
TEST(ProgramTest, VerboseListsWhatTheLayoutWillNotKeep) {
  const std::string head04 = "2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n0\r\n";
  const std::string head102 = "1.02\r\nS\r\nB\r\n2\r\n280/1\r\n0\r\n";
  const std::string last = "255,0,,\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;  // each line listed, after "zarvo-convert: Zarvo.Cfg:"
  };
  const Case cases[] = {
      {"a name longer than its field",
       head04 + "5,1," + std::string(40, 'n') + ",P\r\n" + last,
       {"7: the area's name is 40 characters long; the first 30 are kept"}},
      {"a path longer than the kept line",
       head04 + "5,1,N," + std::string(300, 'p') + "\r\n" + last,
       {"7: the area's path is 300 characters long; the first 50 are kept"}},
      {"a long operator's name",
       "2.00.04\r\n" + std::string(256, 's') + "\r\nB\r\nA\r\n\r\n0\r\n" + last,
       {"2: the operator's name is 256 characters long; the first 255 are kept"}},
      {"a 1.02 zone and address longer than the address",
       "1.02\r\nS\r\nB\r\n2\r\n" + std::string(254, 'a') + "\r\n0\r\n",
       {"4: the address, as zone:address, is 256 characters long; the first 255 are kept"}},
      {"a 1.02 setting line longer than 10",
       "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n00000000012\r\n",
       {"6: the numeric setting's line is 11 characters long; the first 10 are read"}},
      {"a 1.02 name and path",
       head102 + "\r\n4\r\n1\r\n" + std::string(31, 'n') + "\r\n" + std::string(51, 'p') + "\r\n",
       {"10: the area's name is 31 characters long; the first 30 are kept",
        "11: the area's path is 51 characters long; the first 50 are kept"}},
      {"a setting cut to 16 bits",
       "2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n70000\r\n" + last,
       {"6: the numeric setting 70000 is kept as 4464"}},
      {"a 1.02 setting of -1",
       "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n-1\r\n",
       {"6: the numeric setting -1 is kept as 65535"}},
      {"a kind cut to 8 bits",
       head04 + "5,300,N,P\r\n6,-1,N,P\r\n" + last,
       {"7: the area's kind 300 is kept as 44", "8: the area's kind -1 is kept as 255"}},
      {"a 1.02 kind cut to 8 bits",
       head102 + "5\r\n300\r\nN\r\nP\r\n",
       {"8: the area's kind 300 is kept as 44"}},
      {"a slot number that names a slot after the cut",
       head04 + "65791,1,N,P\r\n",
       {"7: the area number 65791 names area 255"}},
      {"a 1.02 slot number that names a slot after the cut",
       head102 + "65541\r\n1\r\nN\r\nP\r\n",
       {"7: the area number 65541 names area 5"}},
      {"an area given again",
       head04 + "9,1,N,P\r\n\r\n9,2,M,Q\r\n" + last,
       {"9: area 9 is given again and replaces line 7"}},
      {"a 1.02 area given again",
       head102 + "9\r\n1\r\nN\r\nP\r\n\r\n9\r\n2\r\nM\r\nQ\r\n",
       {"12: area 9 is given again and replaces line 7"}},
      {"area lines that name no slot",
       head04 + "\r\n  \r\n300,1,N,P\r\n-1,1,N,P\r\n" + last,
       {"9: the area number 300 names no area (0 to 255); the line is dropped",
        "10: the area number -1 names no area (0 to 255); the line is dropped"}},
      // And nothing else of the dropped group.
      {"a 1.02 group that names no slot",
       head102 + "70000\r\n300\r\n" + std::string(40, 'n') + "\r\nP\r\n",
       {"7: the area number 70000 names no area (0 to 255); its group of four lines is dropped"}},
      {"area lines after the line of area 255",
       head04 + last + "\r\n\r\n1,1,N,P\r\n \r\nx\r\n2",
       {"10: the area lines after the line of area 255 are not read; from here on, in all: 3"}},
      {"a Unix file",
       "2.00.04\nS\nB\nA\nA2\n70000\n\r\n5,300,N,P\n255,0,,\n",
       {"6: the numeric setting 70000 is kept as 4464", "8: the area's kind 300 is kept as 44"}},
      {"nothing lost", head04 + "5,1,N,P\r\n" + last, {}},
  };
  // The note that follows the list of a file with Unix line ends, in a real run and in a
  // dry run.
  const std::string unix_note = "zarvo-convert: Zarvo.Cfg: had Unix line ends (LF); it was "
                                "written with CR LF\n";
  const std::string unix_note_dry = "zarvo-convert: Zarvo.Cfg: has Unix line ends (LF); it "
                                    "would be written with CR LF\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder quiet;
    WriteFile(quiet / "Zarvo.Cfg", c.file);
    const Outcome normal = RunProgram(quiet.path());
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", c.file);
    const Outcome verbose = RunProgram(board.path(), {.arguments = {"-v"}});
    EXPECT_EQ(verbose.out, normal.out);
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), ReadFile(quiet / "Zarvo.Cfg"));
    ScratchFolder dry;
    WriteFile(dry / "Zarvo.Cfg", c.file);
    const Outcome dry_run = RunProgram(dry.path(), {.arguments = {"-n"}});
    EXPECT_EQ(dry_run.status, 0);
    EXPECT_EQ(ReadFile(dry / "Zarvo.Cfg"), c.file);
    std::string listed;
    for (const std::string& line : c.lines) listed += "zarvo-convert: Zarvo.Cfg:" + line + "\n";
    const bool unix_ends = c.file.find("\r\n") > c.file.find('\n');
    EXPECT_EQ(normal.err, unix_ends ? unix_note : "");
    EXPECT_EQ(verbose.err, listed + (unix_ends ? unix_note : ""));
    EXPECT_EQ(dry_run.err, listed + (unix_ends ? unix_note_dry : ""));
  }
}

// The loss list and the notes stop together after 20 lines, and one line counts the rest.
TEST(ProgramTest, LossesAndNotesStopTogetherAfterTwentyLines) {
  std::string file = "1.02\nJo\nBoard\n2\n280/1\n0\n";
  for (int group = 0; group < 15; ++group) file += "7\n1\nN\nP\n";  // 14 given again
  for (int area = 20; area < 30; ++area) file += std::to_string(area) + "\n1\na,b\nP\n";
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", file);
  const Outcome outcome = RunProgram(board.path(), {.arguments = {"--verbose"}});
  EXPECT_EQ(outcome.status, 0);
  // Each group of area 7 after the first, at lines 11, 15, ... 63; then the notes.
  std::string lines;
  for (int line = 11; line <= 63; line += 4) {
    lines += "zarvo-convert: Zarvo.Cfg:" + std::to_string(line) +
             ": area 7 is given again and replaces line " + std::to_string(line - 4) + "\n";
  }
  lines += "zarvo-convert: Zarvo.Cfg: had Unix line ends (LF); it was written with CR LF\n";
  for (int area = 20; area < 25; ++area) {
    lines += "zarvo-convert: Zarvo.Cfg: area " + std::to_string(area) +
             ": each comma in its name was written as a semicolon\n";
  }
  EXPECT_EQ(outcome.err, lines + "zarvo-convert: and 5 more notes\n");
}

// The directory's path as the tests expect it: "d/" gives "d/Zarvo.Cfg".
std::string PathIn(const std::string& directory, const std::string& name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// With a directory on the command line the run works inside it, but every line names the
// file by the path a user could type where the program was started; a place in the file
// is PATH:LINE:, as compilers write it.
TEST(ProgramTest, DiagnosticsNameTheFileFromWhereTheProgramStarted) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string file;  // written as Zarvo.Cfg, or a FIFO when empty
    std::string err;   // with PATH for the file's path, XXXXXX for a fresh name's end
    long file_size_limit = -1;
  };
  const Case cases[] = {
      {"a setting cut to 16 bits",
       {"-v"},
       "2.00.04\r\nS\r\nB\r\nA\r\nA2\r\n70000\r\n255,0,,\r\n",
       "zarvo-convert: PATH:6: the numeric setting 70000 is kept as 4464\n"},
      {"a malformed number",
       {},
       "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\nx\r\n",
       "Runtime error 106 at 0001:0002.\n"
       "zarvo-convert: PATH:7: 'x' is not a number; 'PATH' is unchanged\n"},
      {"Unix line ends and a comma",
       {},
       WithoutCr(Fixture("board-102.cfg")),
       "zarvo-convert: PATH: had Unix line ends (LF); it was written with CR LF\n"
       "zarvo-convert: PATH: area 2: each comma in its name was written as a semicolon\n"},
      {"a FIFO", {}, "", "zarvo-convert: PATH: not a regular file\n"},
      {"a full disk",
       {},
       Fixture("board-102.cfg"),
       "Runtime error 101 at 0002:0001.\n"
       "zarvo-convert: could not write 'PATH.XXXXXX': File too large; 'PATH' is unchanged\n",
       1000},
  };
  for (const Case& c : cases) {
    ScratchFolder top;
    mkdir((top / "d").c_str(), 0755);
    const std::string config = top / "d/Zarvo.Cfg";
    for (const std::string& directory : {std::string("d"), std::string("d/"), top / "d"}) {
      SCOPED_TRACE(std::string(c.what) + " in " + directory);
      if (c.file.empty()) {
        mkfifo(config.c_str(), 0644);
      } else {
        WriteFile(config, c.file);
      }
      std::vector<std::string> arguments = c.arguments;
      arguments.push_back(directory);
      const Outcome outcome =
          RunProgram(top.path(), {.arguments = arguments, .file_size_limit = c.file_size_limit});
      std::string err = c.err;
      const std::string path = PathIn(directory, "Zarvo.Cfg");
      for (std::size_t at = 0; (at = err.find("PATH", at)) != std::string::npos;) {
        err.replace(at, 4, path);
        at += path.size();
      }
      EXPECT_EQ(std::regex_replace(outcome.err, std::regex("Cfg\\.[A-Za-z0-9]{6}'"), "Cfg.XXXXXX'"),
                err);
      unlink(config.c_str());
    }
  }
}

// A name from a folder others can write reaches standard error escaped, never raw: a
// link to a file whose name would clear the screen and retitle the window, and a
// directory of such a name.
TEST(ProgramTest, NamesAreEscapedOnStandardError) {
  const std::string hostile = "x\x1B[2J\x1B]0;owned\a";
  const std::string shown = "x\\x1B[2J\\x1B]0;owned\\x07";
  {
    ScratchFolder board;
    WriteFile(board / hostile, Fixture("board-102.cfg"));
    ASSERT_EQ(symlink(hostile.c_str(), (board / "Zarvo.Cfg").c_str()), 0);
    const Outcome outcome = RunProgram(board.path(), {.file_size_limit = 1000});
    EXPECT_EQ(outcome.status, 101);
    // The fresh file is beside the link's target, named by its absolute path.
    char* real = realpath(board.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string lead =
        "Runtime error 101 at 0002:0001.\n"
        "zarvo-convert: could not write '" +
        std::string(real) + "/" + shown + ".";
    std::free(real);
    const std::string end = "': File too large; 'Zarvo.Cfg' is unchanged\n";
    EXPECT_THAT(outcome.err, ::testing::StartsWith(lead));
    EXPECT_THAT(outcome.err, ::testing::EndsWith(end));
    EXPECT_EQ(outcome.err.size(), lead.size() + 6 + end.size()) << outcome.err;
    EXPECT_EQ(ReadFile(board / hostile), Fixture("board-102.cfg"));
  }
  {
    ScratchFolder board;
    const Outcome outcome = RunProgram(board.path(), {.arguments = {hostile}});
    EXPECT_EQ(outcome.err,
              "zarvo-convert: cannot enter '" + shown + "': No such file or directory\n");
    EXPECT_EQ(outcome.status, 64);
  }
}

// "-" is a directory like any other, and options may follow the directory.
TEST(ProgramTest, DirectoryArgumentRunsThere) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"board"}, {"board", "-v"}, {"-"}, {"--", "-"}, {"-", "-v"}}) {
    ScratchFolder top;
    const std::string name = arguments[0] == "--" ? arguments[1] : arguments[0];
    mkdir((top / name).c_str(), 0755);
    WriteFile(top / name + "/Zarvo.Cfg", Fixture("board-102.cfg"));
    const Outcome outcome = RunProgram(top.path(), {.arguments = arguments});
    EXPECT_EQ(outcome.status, 0) << name;
    EXPECT_EQ(ReadFile(top / name + "/Zarvo.Cfg"), Fixture("board-102.expected")) << name;
    EXPECT_THAT(ListFolder(top.path()), ElementsAre(name));
  }
}

}  // namespace
}  // namespace zarvo::testing
