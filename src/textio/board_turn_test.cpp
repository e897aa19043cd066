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

Descriptor OpenPathOf(const std::string& folder) {
  return Descriptor(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// One run holds the turn until its descriptor is closed; every other one, through an
// open of its own (a run in another process, or the next directory's in this one), is
// turned away meanwhile and takes the turn afterwards.
TEST(BoardTurnTest, OneRunAtATime) {
  testing::ScratchFolder board;
  platform::FileSystem& fs = platform::PosixFileSystem();
  const Descriptor first_folder = OpenPathOf(board.path());
  const Descriptor second_folder = OpenPathOf(board.path());
  Descriptor first;
  ASSERT_FALSE(TakeTurn(fs, first_folder.get(), &first));
  EXPECT_TRUE(first.is_open());
  Descriptor second;
  EXPECT_TRUE(TakeTurn(fs, second_folder.get(), &second).Is(FailureKind::kBoardTaken));
  EXPECT_FALSE(second.is_open());
  // The same run's folder descriptor is no exception: it is another open of the folder.
  Descriptor again;
  EXPECT_TRUE(TakeTurn(fs, first_folder.get(), &again).Is(FailureKind::kBoardTaken));
  first = Descriptor();
  EXPECT_FALSE(TakeTurn(fs, second_folder.get(), &second));
  EXPECT_TRUE(second.is_open());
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
