#include "textio/board_turn.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "support/faulty_file_system.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using platform::Call;
using platform::Descriptor;

Descriptor OpenFolder(const std::string& folder, int access) {
  return Descriptor(open(folder.c_str(), access | O_DIRECTORY | O_CLOEXEC));
}

Descriptor OpenPathOf(const std::string& folder) { return OpenFolder(folder, O_PATH); }

// One run holds the turn until its descriptors are closed: the folder's, or for a folder
// opened as a path only, the turn's own. Every other run, through an open of its own (a
// run in another process, or the next directory's in this one), is turned away meanwhile
// and takes the turn afterwards.
TEST(BoardTurnTest, OneRunAtATime) {
  for (const int access : {O_RDONLY, O_PATH}) {
    testing::ScratchFolder board;
    platform::FileSystem& fs = platform::PosixFileSystem();
    Descriptor first_folder = OpenFolder(board.path(), access);
    const Descriptor second_folder = OpenFolder(board.path(), access);
    Descriptor first;
    ASSERT_FALSE(TakeTurn(fs, first_folder.get(), &first)) << access;
    EXPECT_EQ(first.is_open(), access == O_PATH) << access;
    Descriptor second;
    EXPECT_TRUE(TakeTurn(fs, second_folder.get(), &second).Is(FailureKind::kBoardTaken)) << access;
    EXPECT_FALSE(second.is_open()) << access;
    if (access == O_PATH) {
      // The same run's O_PATH descriptor is no exception: its turn is another open.
      Descriptor again;
      EXPECT_TRUE(TakeTurn(fs, first_folder.get(), &again).Is(FailureKind::kBoardTaken));
    }
    first = Descriptor();
    first_folder = Descriptor();
    EXPECT_FALSE(TakeTurn(fs, second_folder.get(), &second)) << access;
  }
}

// Where the folder cannot be locked the run goes on without a turn; any other failure
// is the run's.
TEST(BoardTurnTest, FolderThatCannotBeLocked) {
  testing::ScratchFolder board;
  const Descriptor folder = OpenPathOf(board.path());
  for (const int error : {ENOLCK, EOPNOTSUPP, EBADF, EACCES}) {
    platform::FaultyFileSystem fs;
    fs.Fail(Call::kLockFolder, error);
    Descriptor turn;
    EXPECT_FALSE(TakeTurn(fs, folder.get(), &turn)) << error;
    EXPECT_FALSE(turn.is_open());
  }
  for (const int error : {EIO, EMFILE, ENOMEM}) {
    platform::FaultyFileSystem fs;
    fs.Fail(Call::kLockFolder, error);
    Descriptor turn;
    const Failure failure = TakeTurn(fs, folder.get(), &turn);
    EXPECT_TRUE(failure.Is(FailureKind::kSystem) && failure.error == error) << error;
  }
}

}  // namespace
}  // namespace zarvo
