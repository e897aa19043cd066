// -o FILE and -o -: the new file goes elsewhere, and the configuration file is only
// read. Each case checks what was written, the transcript and the status, and that the
// board folder, its file and their times are as they were.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string kCommaNote =
    "zarvo-convert: board/Zarvo.Cfg: area 2: each comma in its name was written as a "
    "semicolon\n";
const std::string kSaving = "- Saving new configuration file.\n";
const std::string kCurrent = "The configuration file is already ok to use in ZARVO 2.00\n";
const std::string kUnknown = "Unknown version, or version before 1.02. Can't convert!\n";

std::string Reading(const std::string& version) {
  return "- Reading old configuration file. Version: " + version + "\n";
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What a run must leave as it was in the board folder: its names, its file's bytes, and
// the modification and change times of both.
struct BoardState {
  explicit BoardState(const ScratchFolder& top)
      : names(ListFolder(top / "board")),
        content(names.empty() ? "" : ReadFile(top / "board/Zarvo.Cfg")),
        folder(StatusOf(top / "board")),
        file(names.empty() ? folder : StatusOf(top / "board/Zarvo.Cfg")) {}

  std::vector<std::string> names;
  std::string content;
  struct stat folder;
  struct stat file;
};

void ExpectUnchanged(const BoardState& before, const ScratchFolder& top, const std::string& what) {
  const BoardState after(top);
  EXPECT_EQ(after.names, before.names) << what;
  EXPECT_EQ(after.content, before.content) << what;
  EXPECT_TRUE(SameTime(after.folder.st_mtim, before.folder.st_mtim)) << what;
  EXPECT_TRUE(SameTime(after.folder.st_ctim, before.folder.st_ctim)) << what;
  EXPECT_TRUE(SameTime(after.file.st_mtim, before.file.st_mtim)) << what;
  EXPECT_TRUE(SameTime(after.file.st_ctim, before.file.st_ctim)) << what;
  EXPECT_EQ(after.file.st_mode, before.file.st_mode) << what;
}

// A folder "board" in `top` holding `file` as Zarvo.Cfg (none when empty).
void MakeBoard(const ScratchFolder& top, const std::string& file) {
  ASSERT_EQ(mkdir((top / "board").c_str(), 0755), 0);
  if (!file.empty()) WriteFile(top / "board/Zarvo.Cfg", file);
}

// The file each layout gives, and what a run in place writes on a copy of it: FILE
// holds the same bytes, whether it is named from the starting directory or lies in a
// folder of its own, and the transcript is the same but for the line ends' note.
TEST(OutputTest, FileHoldsWhatARunInPlaceWrites) {
  struct Case {
    std::string file;
    std::string version;
    std::string err;  // with -o
  };
  const std::string lf_note =
      "zarvo-convert: board/Zarvo.Cfg: has Unix line ends (LF); the new file was written with "
      "CR LF\n";
  const Case cases[] = {
      {Fixture("board-102.cfg"), "1.02", kCommaNote},
      {Fixture("board-20004.cfg"), "2.00.04", ""},
      {Fixture("board-2000x.cfg"), "2.00.03", ""},
      {WithoutCr(Fixture("board-102.cfg")), "1.02", lf_note + kCommaNote},
      {WithoutCr(Fixture("board-20004.expected")), "2.00", lf_note},
  };
  for (const Case& c : cases) {
    for (const std::string output : {"new.cfg", "out/new.cfg", "./out/../new.cfg"}) {
      const std::string what = c.version + " to " + output;
      ScratchFolder in_place;
      MakeBoard(in_place, c.file);
      const Outcome reference = RunProgram(in_place.path(), {.arguments = {"board"}});
      ASSERT_EQ(reference.status, 0) << what;

      ScratchFolder top;
      MakeBoard(top, c.file);
      ASSERT_EQ(mkdir((top / "out").c_str(), 0755), 0);
      const BoardState before(top);
      const Outcome outcome = RunProgram(top.path(), {.arguments = {"-o", output, "board"}});
      EXPECT_EQ(outcome.status, 0) << what;
      EXPECT_EQ(outcome.out, reference.out) << what;
      EXPECT_EQ(outcome.err, c.err) << what;
      EXPECT_EQ(ReadFile(top / output), ReadFile(in_place / "board/Zarvo.Cfg")) << what;
      ExpectUnchanged(before, top, what);
      const std::vector<std::string> out = ListFolder(top / "out");
      EXPECT_EQ(out.size(), output.starts_with("out/") ? 1u : 0u) << what;
    }
  }
}

// The new file's mode is the old file's permission bits, limited by the umask; its
// set-id bits are never given. A fresh file of the dialogue is made as any new file.
TEST(OutputTest, ModeIsTheOldBitsLimitedByTheUmask) {
  struct Case {
    mode_t old_mode;  // 0: no file, the dialogue makes one
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {0664, 022, 0644}, {0600, 022, 0600},  {0640, 0, 0640},    {0666, 0, 0666},
      {0751, 027, 0750}, {04755, 022, 0755}, {0444, 022, 0444},  {0, 027, 0640},
      {0, 022, 0644},    {06701, 022, 0701}, {01775, 002, 0775}, {0, 002, 0664},
  };
  std::string cannot_run;  // the rows this machine cannot run, and why
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.old_mode) + " " + std::to_string(c.umask);
    ScratchFolder top;
    MakeBoard(top, c.old_mode == 0 ? "" : Fixture("board-20004.cfg"));
    if (c.old_mode != 0) {
      if (const std::string why = CannotGiveMode(top / "board/Zarvo.Cfg", c.old_mode);
          !why.empty()) {
        cannot_run += (cannot_run.empty() ? "" : "; ") + why;
        continue;
      }
    }
    const mode_t saved = umask(c.umask);
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"}, .input = "y"});
    umask(saved);
    EXPECT_EQ(outcome.status, 0) << what;
    EXPECT_EQ(outcome.err, "") << what;
    EXPECT_EQ(StatusOf(top / "new.cfg").st_mode & 07777, c.expected) << what;
  }
  if (!cannot_run.empty()) GTEST_SKIP() << "rows left out, " << cannot_run;
}

// The old file's group bits speak of its group: a new file of another group gets none,
// and the run says so.
TEST(OutputTest, GroupBitsAreNotHandedToAnotherGroup) {
  if (const std::string why = CannotRunAs(kNobody); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder top;
  chmod(top.path().c_str(), 0777);
  MakeBoard(top, Fixture("board-20004.cfg"));
  chmod((top / "board/Zarvo.Cfg").c_str(), 0664);  // root's group
  const mode_t saved = umask(022);
  const Outcome outcome =
      RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"}, .unprivileged = true});
  umask(saved);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "zarvo-convert: new.cfg: has no group permissions: the old file's were for another "
            "group, or for the users its access list names\n");
  EXPECT_EQ(StatusOf(top / "new.cfg").st_mode & 07777, 0604);
  EXPECT_EQ(ReadFile(top / "new.cfg"), Fixture("board-20004.expected"));
}

// With an access list, the group bits are its mask: the users it names, not the group.
TEST(OutputTest, AccessListMaskIsNoGroupPermission) {
  ScratchFolder top;
  MakeBoard(top, Fixture("board-20004.cfg"));
  const std::string file = top / "board/Zarvo.Cfg";
  chmod(file.c_str(), 0600);
  if (std::system(("setfacl -m u:65534:r '" + file + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "needs setfacl and a file system with ACLs";
  }
  ASSERT_EQ(StatusOf(file).st_mode & 07777, 0640);  // the mask
  const mode_t saved = umask(022);
  const Outcome outcome = RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"}});
  umask(saved);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "zarvo-convert: new.cfg: has no group permissions: the old file's were for another "
            "group, or for the users its access list names\n");
  EXPECT_EQ(StatusOf(top / "new.cfg").st_mode & 07777, 0600);
}

// A default access list on FILE's folder replaces the umask and names users of its own:
// FILE still gets no bit beyond the old file's limited by the umask, and no group bits,
// which would be the mask that lets those users in.
TEST(OutputTest, FoldersDefaultAccessListWidensNothing) {
  struct Case {
    mode_t old_mode;
    mode_t umask;
    std::string err;
  };
  const std::string no_group =
      "zarvo-convert: out/new.cfg: has no group permissions: the old file's were for another "
      "group, or for the users its access list names\n";
  const Case cases[] = {{0644, 077, ""}, {0640, 022, no_group}, {0664, 002, no_group}};
  {
    ScratchFolder probe;
    if (std::system(("setfacl -d -m u::rw '" + probe.path() + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "needs setfacl and a file system with ACLs";
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_mode);
    ScratchFolder top;
    MakeBoard(top, Fixture("board-20004.cfg"));
    chmod((top / "board/Zarvo.Cfg").c_str(), c.old_mode);
    ASSERT_EQ(mkdir((top / "out").c_str(), 0755), 0);
    const std::string acl = "setfacl -d -m u::rw,g::rw,o::rw,u:65534:rw '" + top / "out" + "'";
    ASSERT_EQ(std::system(acl.c_str()), 0);
    const mode_t saved = umask(c.umask);
    const Outcome outcome = RunProgram(top.path(), {.arguments = {"-o", "out/new.cfg", "board"}});
    umask(saved);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, c.err);
    // With the access list, the group bits are its mask.
    EXPECT_EQ(StatusOf(top / "out/new.cfg").st_mode & 07777, c.old_mode & ~c.umask & 0707);
  }
}

// A name as long as a file system takes (255 bytes) is a FILE like any other: the
// temporary file beside it, whose name is FILE's with a suffix, must fit as well.
TEST(OutputTest, LongestNameIsWritten) {
  for (const std::size_t length : {248u, 249u, 255u}) {
    SCOPED_TRACE(length);
    ScratchFolder top;
    MakeBoard(top, Fixture("board-20004.cfg"));
    const std::string name(length, 'n');
    const Outcome outcome = RunProgram(top.path(), {.arguments = {"-o", name, "board"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(top / name), Fixture("board-20004.expected"));
    EXPECT_THAT(ListFolder(top.path()), ElementsAre("board", name));
  }
}

// FILE must not exist: whatever is there is left as it was, and nothing is made.
TEST(OutputTest, ExistingFileIsNeverReplaced) {
  struct Case {
    const char* what;
    void (*make)(const ScratchFolder& top);  // makes out/new.cfg
  };
  const Case cases[] = {
      {"a regular file", [](const ScratchFolder& top) { WriteFile(top / "out/new.cfg", "MINE"); }},
      {"a dangling link",
       [](const ScratchFolder& top) {
         ASSERT_EQ(symlink("nowhere", (top / "out/new.cfg").c_str()), 0);
       }},
      {"a link to a file",
       [](const ScratchFolder& top) {
         WriteFile(top / "out/mine", "MINE");
         ASSERT_EQ(symlink("mine", (top / "out/new.cfg").c_str()), 0);
       }},
      {"a folder", [](const ScratchFolder& top) { mkdir((top / "out/new.cfg").c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    ScratchFolder top;
    MakeBoard(top, Fixture("board-102.cfg"));
    ASSERT_EQ(mkdir((top / "out").c_str(), 0755), 0);
    c.make(top);
    const std::vector<std::string> out_before = ListFolder(top / "out");
    const struct stat out = StatusOf(top / "out");
    const struct stat entry = StatusOf(top / "out/new.cfg");
    const BoardState before(top);
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"--output=out/new.cfg", "board"}});
    EXPECT_EQ(outcome.status, 17) << c.what;
    EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kCantWrite)) << c.what;
    EXPECT_EQ(outcome.err, "zarvo-convert: out/new.cfg: File exists\n") << c.what;
    EXPECT_EQ(ListFolder(top / "out"), out_before) << c.what;
    // Looked at first, so that not even a fresh file was made and removed there.
    EXPECT_TRUE(SameTime(StatusOf(top / "out").st_mtim, out.st_mtim)) << c.what;
    const struct stat after = StatusOf(top / "out/new.cfg");
    EXPECT_EQ(after.st_ino, entry.st_ino) << c.what;
    EXPECT_TRUE(SameTime(after.st_ctim, entry.st_ctim)) << c.what;
    if (S_ISREG(entry.st_mode)) {
      EXPECT_EQ(ReadFile(top / "out/new.cfg"), "MINE") << c.what;
    }
    ExpectUnchanged(before, top, c.what);
  }
}

// Where FILE cannot go, the run goes on to its save and is refused there, with the
// reason; nothing is written. FILE's folder is looked for from the starting directory,
// not from the board's.
TEST(OutputTest, FileThatCannotBeMadeRefusesTheSave) {
  struct Case {
    std::string output;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"missing/new.cfg", "zarvo-convert: missing/new.cfg: No such file or directory\n", 2},
      {"", "zarvo-convert: : No such file or directory\n", 2},
      {"out/", "zarvo-convert: out/: Is a directory\n", 21},
      {"file/new.cfg", "zarvo-convert: file/new.cfg: Not a directory\n", 20},
      {"board/sub/new.cfg", "zarvo-convert: board/sub/new.cfg: No such file or directory\n", 2},
  };
  for (const Case& c : cases) {
    ScratchFolder top;
    MakeBoard(top, Fixture("board-102.cfg"));
    // board/sub/ is there only from the board's directory.
    ASSERT_EQ(mkdir((top / "board/board").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top / "board/board/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top / "out").c_str(), 0755), 0);
    WriteFile(top / "file", "");
    const std::vector<std::string> top_before = ListFolder(top.path());
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"--output=" + c.output, "board"}});
    EXPECT_EQ(outcome.status, c.status) << c.output;
    EXPECT_EQ(outcome.out, Transcript(kChecking + kReading102 + kCantWrite)) << c.output;
    EXPECT_EQ(outcome.err, c.err) << c.output;
    EXPECT_EQ(ListFolder(top.path()), top_before) << c.output;
    EXPECT_THAT(ListFolder(top / "out"), IsEmpty()) << c.output;
    EXPECT_THAT(ListFolder(top / "board"), ElementsAre("Zarvo.Cfg", "board")) << c.output;
    EXPECT_THAT(ListFolder(top / "board/board/sub"), IsEmpty()) << c.output;
  }
}

// -o -: the new file on standard output, byte for byte, and the transcript, as a run in
// place writes it, on standard error; nothing on standard output when a run would write
// nothing.
TEST(OutputTest, StandardOutputCarriesTheNewFile) {
  struct Case {
    const char* what;
    std::string file;  // none when empty
    std::string input;
    std::string out;
    std::string middle;  // the transcript between the banner and the final empty line
    std::string notes;   // on standard error before the final empty line
    int status;
  };
  const std::string malformed = "1.02\r\nS\r\nB\r\n2\r\n1/1\r\n0\r\nx\r\n";
  const Case cases[] = {
      {"1.02", Fixture("board-102.cfg"), "", Fixture("board-102.expected"),
       kChecking + kReading102 + kSaved, kCommaNote, 0},
      {"2.00.04", Fixture("board-20004.cfg"), "", Fixture("board-20004.expected"),
       kChecking + Reading("2.00.04") + kSaved, "", 0},
      {"2.00.0x", Fixture("board-2000x.cfg"), "", Fixture("board-2000x.expected"),
       kChecking + Reading("2.00.03") + kSaved, "", 0},
      {"already current", Fixture("board-20004.expected"), "", "", kChecking + kCurrent, "", 0},
      {"an unknown version", "9.99\r\n", "", "", kChecking + kUnknown,
       "zarvo-convert: board/Zarvo.Cfg: its version '9.99' is not one this program converts; "
       "the file is left as it is\n",
       0},
      {"the dialogue's yes", "", "y", Fixture("fresh.expected"), kDialogue + kSaved, "", 0},
      {"the dialogue's no", "", "n", "", kDialogue, "", 0},
  };
  for (const Case& c : cases) {
    ScratchFolder top;
    MakeBoard(top, c.file);
    const BoardState before(top);
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"-o", "-", "board"}, .input = c.input});
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.out, c.out) << c.what;
    EXPECT_EQ(outcome.err, kBanner + c.middle + c.notes + "\n") << c.what;
    ExpectUnchanged(before, top, c.what);
  }
  // A failure: the report on standard error, and nothing on standard output.
  ScratchFolder top;
  MakeBoard(top, malformed);
  const Outcome outcome = RunProgram(top.path(), {.arguments = {"-o", "-", "board"}});
  EXPECT_EQ(outcome.status, 106);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kBanner + kChecking + kReading102 +
                             "Runtime error 106 at 0001:0002.\n"
                             "zarvo-convert: board/Zarvo.Cfg:7: 'x' is not a number; "
                             "'board/Zarvo.Cfg' is unchanged\n");
}

// A standard output that cannot take the new file fails the run with the report, and
// the status says why; closed, it is not taken for /dev/null.
TEST(OutputTest, StandardOutputThatCannotTakeTheFile) {
  struct Case {
    const char* what;
    Console console;
    std::string reason;
    int status;
  };
  const Case cases[] = {
      {"a pipe whose reader has gone", Console::kGoneReader, "Broken pipe", 32},
      {"/dev/full", Console::kFull, "No space left on device", 28},
      {"no standard output at all", Console::kClosed, "Bad file descriptor", 9},
  };
  for (const Case& c : cases) {
    ScratchFolder top;
    MakeBoard(top, Fixture("board-102.cfg"));
    const BoardState before(top);
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"-o", "-", "board"}, .console = c.console});
    EXPECT_EQ(outcome.status, c.status) << c.what;
    char code[4];
    std::snprintf(code, sizeof code, "%03d", c.status);
    EXPECT_EQ(outcome.err, kBanner + kChecking + kReading102 + kSaving + "Runtime error " + code +
                               " at 0002:000B.\n"
                               "zarvo-convert: could not write the new file to standard output: " +
                               c.reason + "; 'board/Zarvo.Cfg' is unchanged\n")
        << c.what;
    ExpectUnchanged(before, top, c.what);
  }
}

// A new file of more than five pipefuls: 256 areas whose names and paths fill their
// fields.
std::string ManyAreas() {
  std::string file = "2.00.04\r\nSysop\r\nBoard\r\n2:201/318\r\n2:201/319\r\n0\r\n";
  for (int n = 0; n < 256; ++n) {
    const std::string number = std::to_string(n);
    const std::string name = "Area " + number;
    const std::string path = "D:\\MSG\\AREA" + number;
    file += number + ",1," + name + std::string(30 - name.size(), 'n') + ",";
    file += path + std::string(49 - path.size(), 'p') + "\\\r\n";
  }
  return file;
}

// Standard output that another program left non-blocking is waited for while it is full,
// as a blocking pipe would be: a reader that is slow gets every byte, and one that goes
// meanwhile fails the run as a pipe whose reader went before ever does.
TEST(OutputTest, FullNonBlockingStandardOutputIsWaitedFor) {
  ScratchFolder top;
  MakeBoard(top, ManyAreas());
  const Outcome written = RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"}});
  ASSERT_EQ(written.status, 0);
  const std::string expected = ReadFile(top / "new.cfg");
  ASSERT_GT(expected.size(), 5u * 4096u);
  const BoardState before(top);
  const Outcome slow = RunProgram(
      top.path(), {.arguments = {"-o", "-", "board"}, .console = Console::kSlowNonBlockingPipe});
  EXPECT_EQ(slow.status, 0);
  EXPECT_EQ(slow.out.size(), expected.size());
  EXPECT_TRUE(slow.out == expected);
  EXPECT_EQ(slow.err, kBanner + kChecking + Reading("2.00.04") + kSaved + "\n");
  const Outcome gone = RunProgram(
      top.path(), {.arguments = {"-o", "-", "board"}, .console = Console::kReaderGoesWhenFull});
  EXPECT_EQ(gone.status, 32);
  EXPECT_EQ(gone.err, kBanner + kChecking + Reading("2.00.04") + kSaving +
                          "Runtime error 032 at 0002:000B.\n"
                          "zarvo-convert: could not write the new file to standard output: "
                          "Broken pipe; 'board/Zarvo.Cfg' is unchanged\n");
  ExpectUnchanged(before, top, "a full non-blocking pipe");
}

// With -o FILE, a console that could not take the transcript is reported as ever; the
// report names FILE, the file that was written.
TEST(OutputTest, ConsoleFailureNamesTheFileWritten) {
  ScratchFolder top;
  MakeBoard(top, Fixture("board-20004.cfg"));
  const BoardState before(top);
  const Outcome outcome =
      RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"}, .console = Console::kFull});
  EXPECT_EQ(outcome.status, 28);
  EXPECT_EQ(outcome.err,
            "Runtime error 028 at 0003:0001.\n"
            "zarvo-convert: could not write the transcript to standard output: No space left on "
            "device; the new 'new.cfg' is in place\n");
  EXPECT_EQ(ReadFile(top / "new.cfg"), Fixture("board-20004.expected"));
  ExpectUnchanged(before, top, "console");
}

// The dialogue's yes writes the fresh file to FILE, and nothing into the board folder;
// its no writes nothing.
TEST(OutputTest, CreationDialogueWritesTheFreshFileToFile) {
  for (const std::string input : {"y", "n"}) {
    ScratchFolder top;
    MakeBoard(top, "");
    const BoardState before(top);
    const Outcome outcome =
        RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"}, .input = input});
    EXPECT_EQ(outcome.status, 0) << input;
    EXPECT_EQ(outcome.out, Transcript(kDialogue + (input == "y" ? kSaved : ""))) << input;
    EXPECT_EQ(outcome.err, "") << input;
    if (input == "y") {
      EXPECT_EQ(ReadFile(top / "new.cfg"), Fixture("fresh.expected"));
    } else {
      EXPECT_THAT(ListFolder(top.path()), ElementsAre("board"));
    }
    ExpectUnchanged(before, top, input);
  }
}

// The dialogue waits: a FILE made meanwhile is left as it is.
TEST(OutputTest, FileMadeWhileTheQuestionWaitsIsLeftAlone) {
  ScratchFolder top;
  MakeBoard(top, "");
  static std::string made;
  made = top / "new.cfg";
  const Outcome outcome = RunProgram(top.path(), {.arguments = {"-o", "new.cfg", "board"},
                                                  .input = "y",
                                                  .input_after = "[Y/N]\n",
                                                  .at_input = [] { WriteFile(made, "MINE"); }});
  EXPECT_EQ(outcome.status, 17);
  EXPECT_EQ(outcome.out, Transcript(kDialogue + kCantWrite));
  EXPECT_EQ(outcome.err, "zarvo-convert: new.cfg: File exists\n");
  EXPECT_EQ(ReadFile(top / "new.cfg"), "MINE");
  EXPECT_THAT(ListFolder(top.path()), ElementsAre("board", "new.cfg"));
}

// A transcript whose lines are longer than a non-blocking standard output of one page
// can take at once (directories named by long paths): each line goes out in parts, the
// rest of each carried on from where the pipe stopped taking it, and the reader, who
// reads only once the program is blocked in its wait for room, gets every byte as a
// file would.
TEST(OutputTest, LongLinesThroughAFullNonBlockingPipe) {
  ScratchFolder top;
  std::vector<std::string> directories;
  for (const std::size_t length : {4000u, 1500u, 3900u, 4050u, 2500u}) {
    std::string name = "board" + std::to_string(directories.size());
    ASSERT_EQ(mkdir((top / name).c_str(), 0755), 0);
    WriteFile(top / (name + "/Zarvo.Cfg"), Fixture("board-20004.cfg"));
    while (name.size() < length) name = "./" + name;
    directories.push_back(name);
  }
  for (const bool check : {true, false}) {
    std::vector<std::string> arguments = directories;
    arguments.insert(arguments.begin(), check ? "--check" : "-n");
    const Outcome into_file = RunProgram(top.path(), {.arguments = arguments});
    ASSERT_GT(into_file.out.size(), 3u * 4096u);
    const Outcome slow =
        RunProgram(top.path(), {.arguments = arguments, .console = Console::kSlowNonBlockingPipe});
    EXPECT_EQ(slow.status, into_file.status) << arguments[0];
    EXPECT_EQ(slow.err, into_file.err) << arguments[0];
    EXPECT_TRUE(slow.out == into_file.out)
        << arguments[0] << ": " << slow.out.size() << " bytes of " << into_file.out.size();
  }
}

// What the put-in-place can meet, each given by strace at the rename: a failure (the
// report, and the fresh file removed), a FILE that appeared after the first look (the
// refusal, as when it was there before), and a file system without RENAME_NOREPLACE
// (a hard link, which replaces nothing either); and a signal that ends the run with
// the fresh file made.
TEST(OutputTest, PutInPlaceLeavesNoStrayFile) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime does not run under ptrace";
  const char* const strace = "/usr/bin/strace";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* inject;
    int status;
    std::string out;                 // between the banner and the final empty line, or all of it
    std::string err;                 // a pattern
    std::vector<std::string> names;  // in out/ afterwards
  };
  const Case cases[] = {
      {"renameat2:error=EIO",
       5,
       kBanner + kChecking + kReading102 + kSaving,
       "Runtime error 005 at 0002:0006\\.\n"
       "zarvo-convert: could not rename 'out/new\\.cfg\\.[A-Za-z0-9]{6}' to 'out/new\\.cfg': "
       "Input/output error; 'out/new\\.cfg' was not created\n",
       {}},
      {"renameat2:error=EEXIST",
       17,
       Transcript(kChecking + kReading102 + kSaving + kCantWrite),
       "zarvo-convert: out/new\\.cfg: File exists\n",
       {}},
      {"fsync:signal=TERM", 128 + SIGTERM, kBanner + kChecking + kReading102 + kSaving, "", {}},
      {"renameat2:error=EINVAL",
       0,
       Transcript(kChecking + kReading102 + kSaved),
       "zarvo-convert: board/Zarvo\\.Cfg: area 2: each comma in its name was written as a "
       "semicolon\n",
       {"new.cfg"}},
  };
  for (const Case& c : cases) {
    ScratchFolder top;
    MakeBoard(top, Fixture("board-102.cfg"));
    ASSERT_EQ(mkdir((top / "out").c_str(), 0755), 0);
    const BoardState before(top);
    const Outcome outcome = RunProgram(
        top.path(),
        {.arguments = {"-o", "out/new.cfg", "board"},
         .wrapper = {strace, "-f", "-o", "/dev/null", "-e", std::string("inject=") + c.inject}});
    EXPECT_EQ(outcome.status, c.status) << c.inject;
    EXPECT_EQ(outcome.out, c.out) << c.inject;
    EXPECT_THAT(outcome.err, MatchesRegex(c.err)) << c.inject;
    EXPECT_EQ(ListFolder(top / "out"), c.names) << c.inject;
    if (!c.names.empty()) {
      EXPECT_EQ(ReadFile(top / "out/new.cfg"), Fixture("board-102.expected")) << c.inject;
    }
    ExpectUnchanged(before, top, c.inject);
  }
}

}  // namespace
}  // namespace zarvo::testing
