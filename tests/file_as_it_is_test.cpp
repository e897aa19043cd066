// The configuration file as it really is, whatever else its name holds meanwhile and
// whatever the run's own streams are: a FIFO swapped in is never opened, standard output
// or error that is the file itself refuses the run, a mount point is told before the
// save, and a file system without hard links or a rename that replaces nothing still
// gets its backup and its fresh files, each checked on the whole program.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/processes.h"

namespace zarvo::testing {
namespace {

using ::testing::ElementsAre;

// A child process that does `work` until it is ended; ended and reaped when the object goes.
class Child {
 public:
  template <typename Work>
  explicit Child(Work work) : pid_(fork()) {
    if (pid_ == 0) {
      work();
      _exit(0);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // True once the process has ended by itself.
  bool Ended() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

 private:
  pid_t pid_;
};

// The number of the system call that `pid` is blocked in, as /proc shows it; -1 when it
// runs or cannot be looked at.
long SystemCallOf(pid_t pid) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

// A FIFO with a writer that waits at its open, and the board's file, swapped under the
// name "Zarvo.Cfg" again and again while --check and dry runs look at it: only a regular
// file is ever opened for reading, so the writer is never let past its open.
TEST(FileAsItIsTest, FifoSwappedInIsNeverOpened) {
  // Elsewhere the file is opened by its name after a look, as the manual says.
  struct statfs proc;
  if (statfs("/proc", &proc) != 0 || proc.f_type != PROC_SUPER_MAGIC) {
    GTEST_SKIP() << "needs /proc to be procfs, to open the file through its entry's descriptor";
  }
  ScratchFolder board;
  const std::string file = board / "Zarvo.Cfg";
  const std::string fifo = board / "fifo";
  WriteFile(file, Fixture("board-102.cfg"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto swap = [&] {
    return renameat2(AT_FDCWD, fifo.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0;
  };
  if (!swap()) GTEST_SKIP() << "the file system cannot swap two names: " << std::strerror(errno);
  ASSERT_TRUE(swap());  // back: "fifo" is the FIFO again
  Child writer([&] { open(fifo.c_str(), O_WRONLY); });  // whichever name it has now
  if (access("/proc/self/syscall", R_OK) != 0) {
    GTEST_SKIP() << "/proc shows no process's system call here";
  }
  // The writer waits at its open: in openat, asleep.
  bool waiting = false;
  for (int look = 0; look < 30'000 && !waiting; ++look) {
    waiting = SystemCallOf(writer.pid()) == SYS_openat && StateOf(writer.pid()) == 'S';
    if (!waiting) usleep(1000);  // a bound on the failure only
  }
  ASSERT_TRUE(waiting) << "the writer never came to its open";
  {
    const Child swapper([&] {
      for (;;) swap();
    });
    for (int run = 0; run < 200; ++run) {
      for (const char* argument : {"--check", "-n"}) {
        const Outcome outcome = RunProgram(board.path(), {.arguments = {argument}});
        ASSERT_FALSE(writer.Ended()) << "the FIFO was opened by run " << run << " ("
                                     << argument << ")\n"
                                     << outcome.out << outcome.err;
        if (argument[1] == '-') {
          ASSERT_LE(outcome.status, 2) << outcome.out << outcome.err;
        }
      }
    }
  }
  // The runs changed nothing: the two names still hold the two of them.
  const bool swapped = S_ISFIFO(StatusOf(file).st_mode);
  EXPECT_EQ(ReadFile(swapped ? fifo : file), Fixture("board-102.cfg"));
  EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg", "fifo"));
}

// Standard output or error that is the configuration file itself, however the shell
// opened it: the run is refused before anything is written, the banner included, and the
// file and its folder are as they were (but for the shell's own emptying with >).
TEST(FileAsItIsTest, StandardStreamThatIsTheFileRefusesTheRun) {
  const std::string refused =
      "zarvo-convert: standard output is 'Zarvo.Cfg' itself; nothing was read or written\n";
  struct Case {
    const char* redirection;  // of the stream that is the file; the other goes to 3 or 4
    bool named;               // standard error, which is not the file, names it
    bool emptied;             // the shell empties the file first
  };
  const Case streams[] = {
      {">>Zarvo.Cfg 2>&4", true, false},
      {"1<>Zarvo.Cfg 2>&4", true, false},
      {">Zarvo.Cfg 2>&4", true, true},
      {"2>>Zarvo.Cfg >&3", false, false},
      {"2<>Zarvo.Cfg >&3", false, false},
      // Both streams the file: no line can go anywhere.
      {">>Zarvo.Cfg 2>&1", false, false},
      {"1<>Zarvo.Cfg 2>&1", false, false},
  };
  for (const Case& c : streams) {
    for (const char* options : {"", "-o -", "-b", "--check", "-n -b", "--check -v"}) {
      const std::string what = std::string(options) + " " + c.redirection;
      ScratchFolder board;
      WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
      const std::string before = FolderState(board.path());
      const Outcome outcome =
          RunShell(board.path(), std::string("\"$ZARVO\" ") + options + " " + c.redirection);
      EXPECT_EQ(outcome.status, std::string(options).starts_with("--check") ? 2 : 1) << what;
      EXPECT_EQ(outcome.out, "") << what;
      EXPECT_EQ(outcome.err, c.named ? refused : "") << what;
      if (c.emptied) {
        EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), "") << what;
        EXPECT_THAT(ListFolder(board.path()), ElementsAre("Zarvo.Cfg")) << what;
      } else {
        EXPECT_EQ(FolderState(board.path()), before) << what;
      }
    }
  }
}

// The name comes to hold standard output's file only after the first look, made before
// anything is written: the file the run opens is compared again, and the run refused
// before it reads or writes anything more. strace makes the first look's open of the
// name see another one, "Zarvo.Cfh", which is not there; with -o -, the banner went to
// standard error.
TEST(FileAsItIsTest, StandardOutputThatTheNameComesToHold) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime does not run under ptrace";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
  const std::string before = FolderState(board.path());
  const Outcome outcome = RunShell(
      board.path(),
      "strace -f -o /dev/null --quiet=path-resolution -P Zarvo.Cfg -e "
      "inject=openat:poke_enter=@arg2=5a6172766f2e436668:poke_exit=@arg2=5a6172766f2e436667:"
      "when=1 \"$ZARVO\" -o - >>Zarvo.Cfg 2>&4");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            kBanner +
                "zarvo-convert: standard output is 'Zarvo.Cfg' itself; nothing was read or written\n");
  EXPECT_EQ(FolderState(board.path()), before);
}

// Standard output alone the file, standard error a pipe or a terminal (as
// `zarvo-convert >>Zarvo.Cfg` typed at a shell, or in a script whose errors are piped):
// the first look, before the banner, refuses the run, and the file keeps every byte.
TEST(FileAsItIsTest, StandardOutputAloneTheFileWithStandardErrorAPipeOrATerminal) {
  const std::string refused =
      "zarvo-convert: standard output is 'Zarvo.Cfg' itself; nothing was read or written\n";
  for (const char* options : {"", "-o -", "-b", "--check", "-n -b", "--check -v"}) {
    SCOPED_TRACE(options);
    const std::string status = std::string(options).starts_with("--check") ? "2" : "1";
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    const std::string before = FolderState(board.path());
    // Standard error goes through the pipe to the collected one; the status to 3.
    const Outcome outcome = RunShell(board.path(), std::string("{ \"$ZARVO\" ") + options +
                                                       " 2>&1 >>Zarvo.Cfg; echo $? >&3; } | cat >&4");
    EXPECT_EQ(outcome.out, status + "\n");
    EXPECT_EQ(outcome.err, refused);
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
    EXPECT_EQ(FolderState(board.path()), before);

    ShellOnTerminal shell({"/bin/sh", "-i"}, board.path());
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen();
    shell.Type("'" + ProgramBinary() + "' " + options + " >>Zarvo.Cfg; echo status=$?\n");
    EXPECT_TRUE(shell.WaitFor(refused.substr(0, refused.size() - 1) + "\r\nstatus=" + status))
        << shell.screen();
    EXPECT_TRUE(shell.WaitForPrompt()) << shell.screen();
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.cfg"));
    EXPECT_EQ(FolderState(board.path()), before);
  }
}

// With several directories, or through a link, the file that a run would find is the
// one compared: one directory's file as standard output refuses every directory's run,
// since its lines would go into that file.
TEST(FileAsItIsTest, StreamThatIsTheFileOfAnyDirectoryOrALinksTarget) {
  ScratchFolder top;
  for (const char* folder : {"a", "b", "shared"}) mkdir((top / folder).c_str(), 0755);
  WriteFile(top / "a/Zarvo.Cfg", Fixture("board-102.cfg"));
  WriteFile(top / "b/ZARVO.CFG", Fixture("board-102.cfg"));
  WriteFile(top / "shared/board.cfg", Fixture("board-102.cfg"));
  ASSERT_EQ(symlink("../shared/board.cfg", (top / "c").c_str()), 0);
  mkdir((top / "l").c_str(), 0755);
  ASSERT_EQ(symlink("../shared/board.cfg", (top / "l/Zarvo.Cfg").c_str()), 0);
  struct Case {
    const char* command;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"\"$ZARVO\" a b >>b/ZARVO.CFG 2>&4", 1,
       "zarvo-convert: standard output is 'b/ZARVO.CFG' itself; nothing was read or written\n"},
      {"\"$ZARVO\" --check a b >>a/Zarvo.Cfg 2>&4", 2,
       "zarvo-convert: standard output is 'a/Zarvo.Cfg' itself; nothing was read or written\n"},
      {"\"$ZARVO\" -b a b 2>>b/ZARVO.CFG >&3", 1, ""},
      {"\"$ZARVO\" l >>shared/board.cfg 2>&4", 1,
       "zarvo-convert: standard output is 'l/Zarvo.Cfg' itself; nothing was read or written\n"},
  };
  for (const Case& c : cases) {
    const std::string before = FolderState(top.path());
    const Outcome outcome = RunShell(top.path(), c.command);
    EXPECT_EQ(outcome.status, c.status) << c.command;
    EXPECT_EQ(outcome.out, "") << c.command;
    EXPECT_EQ(outcome.err, c.err) << c.command;
    EXPECT_EQ(FolderState(top.path()), before) << c.command;
  }
  // Another file as standard output is no reason to refuse anything.
  const Outcome outcome = RunShell(top.path(), "\"$ZARVO\" --check a l >>shared/other 2>&4");
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(ReadFile(top / "shared/other"),
            "a/Zarvo.Cfg: version 1.02, would be converted\n"
            "l/Zarvo.Cfg: version 1.02, would be converted\n");
}

// A file bind-mounted over the configuration file, as containers give one: no rename can
// replace it, so --check says a run could not save, a dry run and a run end with 16
// (EBUSY) before anything is made, and -o FILE, which replaces nothing, converts it.
// The mount is made in a mount namespace of the run's own.
TEST(FileAsItIsTest, MountPointIsToldBeforeTheSave) {
  ScratchFolder board;
  WriteFile(board / "Zarvo.Cfg", "UNDER\r\n");
  WriteFile(board / "mounted", Fixture("board-102.cfg"));
  const std::string mount =
      "unshare -m sh -c \"mount --make-rprivate / && mount --bind mounted Zarvo.Cfg && ";
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  if (RunShell(board.path(), mount + "true\"").status != 0) {
    GTEST_SKIP() << "no mount namespace or bind mount here (unshare -m, mount --bind)";
  }
  const std::string busy =
      "zarvo-convert: Zarvo.Cfg: Device or resource busy: a file is mounted there, which no "
      "rename can replace; -o FILE writes the new file elsewhere\n";
  const std::string cant_write = kChecking + kReading102 + kCantWrite;
  struct Case {
    const char* arguments;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"--check", 2, "Zarvo.Cfg: version 1.02, but a run could not save the new file\n"},
      {"-n", 16, Transcript(cant_write)},
      {"-nb", 16, Transcript(cant_write)},
      {"", 16, Transcript(cant_write)},
      {"-b", 16, Transcript(cant_write)},
  };
  for (const Case& c : cases) {
    const std::string before = FolderState(board.path());
    const Outcome outcome =
        RunShell(board.path(), mount + "exec \\\"\\$ZARVO\\\" " + c.arguments + "\" >&3 2>&4");
    EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.arguments;
    EXPECT_EQ(outcome.err, busy) << c.arguments;
    EXPECT_EQ(FolderState(board.path()), before) << c.arguments;
  }
  const Outcome outcome =
      RunShell(board.path(), mount + "exec \\\"\\$ZARVO\\\" -o new.cfg\" >&3 2>&4");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(board / "new.cfg"), Fixture("board-102.expected"));
  EXPECT_EQ(ReadFile(board / "mounted"), Fixture("board-102.cfg"));
  EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), "UNDER\r\n");
}

// Where statx is refused (a sandbox's filter answers EPERM, an old kernel ENOSYS, one
// that knows no flag or mask asked for EINVAL), the
// look for a mount point tells nothing, and the run converts as it did before there was
// that look: --check, a dry run and a run.
TEST(FileAsItIsTest, RefusedStatxTellsNoMountPoint) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime does not run under ptrace";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  for (const char* error : {"EPERM", "ENOSYS", "EINVAL"}) {
    SCOPED_TRACE(error);
    ScratchFolder board;
    WriteFile(board / "Zarvo.Cfg", Fixture("board-102.cfg"));
    const std::string strace =
        std::string("strace -f -o /dev/null -e inject=statx:error=") + error + " \"$ZARVO\" ";
    EXPECT_EQ(RunShell(board.path(), strace + "--check >&3 2>&4").status, 1);
    EXPECT_EQ(RunShell(board.path(), strace + "-n >&3 2>&4").status, 0);
    const Outcome run = RunShell(board.path(), strace + ">&3 2>&4");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(board / "Zarvo.Cfg"), Fixture("board-102.expected"));
  }
}

// A file system with neither hard links nor a rename that replaces nothing (many FUSE
// ones), as strace makes one: every renameat2 fails with EINVAL, every linkat with
// EPERM. The first backup is a copy made under the ".bak" name itself, the second
// replaces the older one, and a fresh file and -o FILE are renamed to a name that a last
// look found free; each run's folder is checked afterwards, and a run that fails leaves
// no first backup behind.
TEST(FileAsItIsTest, FileSystemWithoutLinksOrNoReplaceRename) {
  if (ZARVO_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime does not run under ptrace";
  if (const std::string why = CannotTrace(); !why.empty()) GTEST_SKIP() << why;
  const std::string no_links =
      "strace -f -o /dev/null -e inject=renameat2:error=EINVAL -e inject=linkat:error=EPERM ";
  const std::string converted = Fixture("board-102.expected");
  const std::string old = Fixture("board-102.cfg");
  struct Case {
    const char* what;
    bool file;           // a 1.02 Zarvo.Cfg before the run
    bool older_backup;   // a Zarvo.Cfg.bak before the run
    bool taken;          // new.cfg before the run
    const char* command;
    int status;
    std::vector<std::string> left;  // name=content, content one of old, new, older, taken
  };
  const Case cases[] = {
      {"a first backup", true, false, false, "-b", 0,
       {"Zarvo.Cfg=new", "Zarvo.Cfg.bak=old"}},
      {"a second backup", true, true, false, "-b", 0,
       {"Zarvo.Cfg=new", "Zarvo.Cfg.bak=old"}},
      {"a first backup, the rename failing",
       true, false, false, "-e inject=renameat:error=EIO \"$ZARVO\" -b", 5,
       {"Zarvo.Cfg=old"}},
      {"a fresh file", false, false, false, "", 0, {"Zarvo.Cfg=fresh"}},
      {"-o FILE", true, false, false, "-o new.cfg", 0, {"Zarvo.Cfg=old", "new.cfg=new"}},
      {"-o FILE taken", true, false, true, "-o new.cfg", 17, {"Zarvo.Cfg=old", "new.cfg=taken"}},
      // The first look sees another name ("new.cfh"), as if FILE appeared after it: the
      // last look before the rename still finds it.
      {"-o FILE taken after the first look", true, false, true,
       "--quiet=path-resolution -P new.cfg -e inject=newfstatat:poke_enter=@arg2=6e65772e636668:"
       "poke_exit=@arg2=6e65772e636667:when=1 \"$ZARVO\" -o new.cfg",
       17, {"Zarvo.Cfg=old", "new.cfg=taken"}},
  };
  for (const Case& c : cases) {
    ScratchFolder board;
    if (c.file) WriteFile(board / "Zarvo.Cfg", old);
    if (c.older_backup) WriteFile(board / "Zarvo.Cfg.bak", "OLDER\r\n");
    if (c.taken) WriteFile(board / "new.cfg", "TAKEN\r\n");
    std::string command = c.command;
    if (command.find("$ZARVO") == std::string::npos) command = "\"$ZARVO\" " + command;
    const Outcome outcome =
        RunShell(board.path(), "printf y | " + no_links + command + " >&3 2>&4");
    EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.err;
    std::vector<std::string> left;
    for (const std::string& name : ListFolder(board.path())) {
      const std::string content = ReadFile(board / name);
      const char* is = content == old                          ? "old"
                       : content == converted                  ? "new"
                       : content == Fixture("fresh.expected") ? "fresh"
                       : content == "OLDER\r\n"               ? "older"
                       : content == "TAKEN\r\n"               ? "taken"
                                                               : "other";
      left.push_back(name + "=" + is);
    }
    EXPECT_EQ(left, c.left) << c.what << "\n" << outcome.err;
  }
}

}  // namespace
}  // namespace zarvo::testing
