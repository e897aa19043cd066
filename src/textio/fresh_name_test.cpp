#include "textio/fresh_name.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "support/faulty_file_system.h"
#include "platform/signals.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using ::testing::ElementsAreArray;
using testing::ReadFile;

// What becomes of the fresh name before the guard ends, and how it ends.
enum class Step { kNone, kSwapped, kRenamed };
enum class Ending { kDrop, kKeep, kSignal };

// Makes a fresh file holding "new" from the template "f.XXXXXX" in `folder`, guarded by
// `fresh`, as a replacement makes one.
void MakeFresh(FreshName& fresh, int folder) {
  std::string name = "f.XXXXXX";
  fresh.Prepare("", name);
  platform::SignalBlock block;
  int fd = -1;
  ASSERT_EQ(platform::PosixFileSystem().CreateUnique(folder, &name, kPrivateMode, &fd), 0);
  platform::FileStatus made;
  ASSERT_EQ(platform::PosixFileSystem().StatusOf(fd, &made), 0);
  fresh.Take(folder, name, made);
  ASSERT_EQ(write(fd, "new", 3), 3);
  close(fd);
}

// Each entry of the current folder and what it holds, "name=content", a fresh name
// shown as "f.*".
std::vector<std::string> FolderWithContents() {
  std::vector<std::string> entries;
  for (const std::string& name : testing::ListFolder()) {
    const std::string shown = std::regex_replace(name, std::regex("^f\\.[A-Za-z0-9]{6}$"), "f.*");
    entries.push_back(shown + "=" + ReadFile(name));
  }
  return entries;
}

// A fresh name is removed unless kept, also by a signal that ends the run; one that was
// swapped with an older file ("a") swaps back first, and, once kept, what it holds of
// the older file goes; one that was renamed ("b") is removed under its new name. "p" is
// the fresh name the guard waits on.
TEST(FreshNameTest, EachWayItEnds) {
  struct Case {
    const char* what;
    Step step;
    Ending ending;
    std::vector<std::string> folder;  // afterwards
  };
  const Case cases[] = {
      {"dropped", Step::kNone, Ending::kDrop, {"a=older", "p=pending"}},
      {"kept", Step::kNone, Ending::kKeep, {"a=older", "f.*=new", "p=pending"}},
      {"ended by a signal", Step::kNone, Ending::kSignal, {"a=older", "p=pending"}},
      {"swapped and dropped", Step::kSwapped, Ending::kDrop, {"a=older", "p=pending"}},
      {"swapped and kept", Step::kSwapped, Ending::kKeep, {"a=new", "p=pending"}},
      {"swapped and ended by a signal", Step::kSwapped, Ending::kSignal, {"a=older", "p=pending"}},
      {"renamed and dropped", Step::kRenamed, Ending::kDrop, {"a=older", "p=pending"}},
      {"renamed and kept", Step::kRenamed, Ending::kKeep, {"a=older", "b=new", "p=pending"}},
      {"renamed and ended by a signal", Step::kRenamed, Ending::kSignal, {"a=older", "p=pending"}},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    testing::WriteFile("a", "older");
    testing::WriteFile("p", "pending");
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto run = [&] {
      FreshName fresh(platform::PosixFileSystem());
      MakeFresh(fresh, folder);
      if (c.step == Step::kSwapped) {
        platform::SignalBlock block;
        ASSERT_EQ(fresh.SwapWith("a", "p"), 0);
      }
      if (c.step == Step::kRenamed) {
        platform::SignalBlock block;
        ASSERT_EQ(fresh.MoveTo("b", "b", "p"), 0);
      }
      if (c.ending == Ending::kKeep) fresh.Keep();
      if (c.ending == Ending::kSignal) raise(SIGTERM);
    };
    if (c.ending == Ending::kSignal) {
      EXPECT_EXIT(
          {
            platform::InstallSignalHandlers();
            run();
            _exit(0);
          },
          ::testing::KilledBySignal(SIGTERM), "")
          << c.what;
    } else {
      run();
    }
    EXPECT_THAT(FolderWithContents(), ElementsAreArray(c.folder)) << c.what;
    close(folder);
  }
}

// When the swap cannot be undone (the older file's name was taken away), the fresh name
// holds the only copy of the older file, and stays.
TEST(FreshNameTest, SwapThatCannotBeUndoneLeavesTheName) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("a", "older");
  testing::WriteFile("p", "pending");
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  {
    FreshName fresh(platform::PosixFileSystem());
    MakeFresh(fresh, folder);
    platform::SignalBlock block;
    ASSERT_EQ(fresh.SwapWith("a", "p"), 0);
    ASSERT_EQ(rename("a", "taken"), 0);
  }
  EXPECT_THAT(FolderWithContents(), ElementsAreArray({"f.*=older", "p=pending", "taken=new"}));
  close(folder);
}

// A folder that others can write: another file put under the fresh name is theirs, and
// stays when the guard ends.
TEST(FreshNameTest, AnotherFileUnderTheNameIsLeftAlone) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  {
    FreshName fresh(platform::PosixFileSystem());
    MakeFresh(fresh, folder);
    testing::WriteFile("theirs", "theirs");
    ASSERT_EQ(rename("theirs", fresh.name().c_str()), 0);
  }
  EXPECT_THAT(FolderWithContents(), ElementsAreArray({"f.*=theirs"}));
  close(folder);
}

// A fault that ends the run as the swap is about to be made: the swap was registered,
// but not made, and the clean-up must not make it.
TEST(FreshNameTest, FaultJustBeforeTheSwapUndoesOnlyWhatWasMade) {
  testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
  testing::WriteFile("a", "older");
  testing::WriteFile("p", "pending");
  EXPECT_EXIT(
      {
        testing::ForbidCoreFiles();
        platform::InstallSignalHandlers();
        const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        platform::FaultyFileSystem faulty;
        faulty.Raise(platform::Call::kRenameExchange, SIGABRT);
        FreshName fresh(faulty);
        MakeFresh(fresh, folder);
        platform::SignalBlock block;
        (void)fresh.SwapWith("a", "p");
        _exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_THAT(FolderWithContents(), ElementsAreArray({"a=older", "p=pending"}));
}

}  // namespace
}  // namespace zarvo
