#include "textio/text_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "platform/faulty_file_system.h"
#include "platform/file_system.h"
#include "platform/scratch_directory.h"

namespace zarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;
using testing::ReadFile;
using testing::WriteFile;

// Every line of `bytes` as ReadLine<N> gives it, until the end of the data.
template <std::size_t N>
std::vector<std::string> ReadLines(const std::string& bytes) {
  WriteFile("f", bytes);
  TextFile file;
  EXPECT_EQ(file.OpenForReading("f"), 0);
  std::vector<std::string> lines;
  while (!file.AtEndOfData()) lines.emplace_back(file.ReadLine<N>().view());
  file.CloseFile();
  return lines;
}

class TextFileTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch_;
};

TEST_F(TextFileTest, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},        // a lone CR ends a line
      {"a\nb\r\nc", {"a\nb", "c"}},  // a lone LF is a character; no end at the end
      {"a\r\n\r\n\rb", {"a", "", "", "b"}},
      {"a\r\r\n", {"a", ""}},  // only an LF right after the CR is taken
      {"a\n\r\n", {"a\n"}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines<255>(c.bytes), c.lines) << c.bytes;
}

TEST_F(TextFileTest, ByteTwentySixEndsTheDataWherever_itStands) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"\x1a"
       "a\r\n",
       {}},
      {"ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"ab\r\x1a\n", {"ab"}},
      {"ab\r\n\x1a", {"ab"}},
      {std::string(300, 'x') + "\x1a" + "y\r\n", {std::string(255, 'x')}},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(ReadLines<255>(bytes), lines);
}

TEST_F(TextFileTest, LongerLinesKeepTheirFirstCharactersAndTheNextLineStillFollows) {
  const std::string long_line(300, 'x');
  EXPECT_THAT(ReadLines<255>(long_line + "\r\nnext\r\n"),
              ElementsAre(std::string(255, 'x'), "next"));
  EXPECT_THAT(ReadLines<10>("2.00.04abcdef\r\n1\r\n"), ElementsAre("2.00.04abc", "1"));
  // A line far longer than the buffer is passed over, not held.
  const std::string huge(1 << 20, 'h');
  EXPECT_THAT(ReadLines<30>(huge + "\r\n" + huge + "\rend"),
              ElementsAre(std::string(30, 'h'), std::string(30, 'h'), "end"));
}

// Lines of every length and both line ends, over several buffers' worth, so that line
// ends, CR LF pairs and number tokens fall on every side of the buffer's edges.
TEST_F(TextFileTest, LinesAndNumbersAcrossBufferEdges) {
  std::mt19937 random(2026);
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<int> numbers;
  while (bytes.size() < 300'000) {
    const bool number_line = random() % 2 == 0;
    std::string line;
    if (number_line) {
      numbers.push_back(static_cast<int>(random() % 100000));
      line = std::to_string(numbers.back());
    } else {
      line = std::string(random() % 400, static_cast<char>('a' + random() % 26));
      if (line.size() >= 2 && random() % 5 == 0) line[line.size() / 2] = '\n';  // kept as is
    }
    lines.push_back(line);
    bytes += line + (random() % 3 == 0 ? "\r" : "\r\n");
  }
  std::vector<std::string> expected_lines;
  for (const std::string& line : lines) expected_lines.push_back(line.substr(0, 255));
  const std::vector<std::string> read = ReadLines<255>(bytes);
  for (std::size_t i = 0; i < std::min(read.size(), expected_lines.size()); ++i) {
    ASSERT_EQ(read[i], expected_lines[i]) << "line " << i;
  }
  EXPECT_EQ(read.size(), expected_lines.size());

  // The same file read as numbers where the lines hold them.
  WriteFile("f", bytes);
  TextFile file;
  ASSERT_EQ(file.OpenForReading("f"), 0);
  std::size_t next_number = 0;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      EXPECT_EQ(file.ReadNumber(), static_cast<std::int16_t>(numbers[next_number++]));
      file.SkipLine();
    } else {
      file.SkipLine();
    }
  }
  EXPECT_EQ(next_number, numbers.size());
  EXPECT_TRUE(file.AtEndOfData());
  file.CloseFile();
}

// Reads `bytes`, whose lines are `lines`, with TakeLines of one or four lines at a time,
// line reads and skips mixed at random, and checks that every line TakeLines gives is
// the line that ReadLine would read. Groups are refused now and then.
void CheckTakenLines(const std::string& bytes, const std::vector<std::string>& lines) {
  std::mt19937 random(1102);
  WriteFile("f", bytes);
  TextFile file;
  ASSERT_EQ(file.OpenForReading("f"), 0);
  std::size_t next = 0;
  std::size_t taken = 0;
  const auto take = [&](const auto& group) {
    if (random() % 8 == 0) return false;
    for (const std::string_view line : group) {
      if (next == lines.size()) {
        ADD_FAILURE() << "a line past the last one";
        return false;
      }
      EXPECT_EQ(line, lines[next]) << "line " << next;
      ++next;
    }
    ++taken;
    return true;
  };
  while (!file.AtEndOfData() && !::testing::Test::HasFailure()) {
    const unsigned step = random() % 4;
    if (step == 0) file.TakeLines<4>(take);
    if (step == 1) file.TakeLines<1>(take);
    if (file.AtEndOfData()) break;
    ASSERT_LT(next, lines.size());
    if (step == 3) {
      file.SkipLine();
    } else {
      ASSERT_EQ(file.ReadLine<255>().view(), lines[next].substr(0, 255)) << "line " << next;
    }
    ++next;
  }
  EXPECT_EQ(next, lines.size());
  EXPECT_GT(taken, 1000u);
  file.CloseFile();
}

// TakeLines gives the very lines that ReadLine reads, and leaves unread the lines of a
// group that it does not give. It goes on where the last call ended, or starts where
// another read left the position. The data ends at a byte 26.
TEST_F(TextFileTest, TakenLinesAreTheLinesReadLineGives) {
  std::mt19937 random(2612);
  std::string bytes;
  std::vector<std::string> lines;
  while (bytes.size() < 300'000) {
    std::string line(random() % 4 == 0 ? random() % 300 : random() % 12, 'a');
    for (char& byte : line) byte = static_cast<char>('a' + random() % 26);
    if (line.size() >= 2 && random() % 5 == 0) line[line.size() / 2] = '\n';
    lines.push_back(line);
    bytes += line + (random() % 3 == 0 ? "\r" : "\r\n");
  }
  CheckTakenLines(bytes + '\x1a' + "never read\r\n", lines);
}

// Lines of three bytes, so that at some buffer edge a CR is the buffer's last byte and
// its LF the next one's first: TakeLines may not give that line before the LF is seen.
TEST_F(TextFileTest, TakeLinesDoesNotSplitALineEndAtTheBufferEdge) {
  constexpr int kLines = 100'000;
  std::string bytes;
  for (int line = 0; line < kLines; ++line) bytes += "a\r\n";
  WriteFile("f", bytes);
  TextFile file;
  ASSERT_EQ(file.OpenForReading("f"), 0);
  int read = 0;
  while (read < kLines) {
    file.TakeLines<1>([&read](const std::array<std::string_view, 1>& line) {
      EXPECT_EQ(line[0], "a") << "line " << read;
      ++read;
      return true;
    });
    if (read == kLines) break;
    ASSERT_EQ(file.ReadLine<255>().view(), "a") << "line " << read;
    ++read;
  }
  EXPECT_TRUE(file.AtEndOfData());
  EXPECT_FALSE(::testing::Test::HasFailure());
  file.CloseFile();
}

TEST_F(TextFileTest, ReadNumberPassesOverBlanksAcrossLines) {
  struct Case {
    std::string bytes;
    std::vector<int> numbers;  // ReadNumber then SkipLine, until the end of the data
  };
  const Case cases[] = {
      {"  42  \r\n", {42}},
      {"\r\n7\r\n", {7}},
      {"\r\n \t\r\n\r\n$1F\r\n-$10\r\n70000", {31, -16, 4464}},
      {"", {}},
      {"  \r\n\r\n", {0}},  // blanks only: the data ends before a token
      {"5\x1a"
       "6\r\n",
       {5}},
      {std::string(40, '0') + "5", {0}},  // only the first 32 bytes of a token count
      {"1 2\r\n3\r\n", {1, 3}},           // the rest of the line is dropped by SkipLine
  };
  for (const Case& c : cases) {
    WriteFile("f", c.bytes);
    TextFile file;
    ASSERT_EQ(file.OpenForReading("f"), 0);
    std::vector<int> numbers;
    while (!file.AtEndOfData()) {
      numbers.push_back(file.ReadNumber());
      file.SkipLine();
    }
    EXPECT_EQ(numbers, c.numbers) << c.bytes;
    EXPECT_EQ(file.ReadNumber(), 0);  // at the end of the data
    file.CloseFile();
  }
}

TEST_F(TextFileTest, MalformedNumberIsFatal106) {
  for (const std::string& bytes : std::vector<std::string>{
           "4x\r\n", "x\r\n", "$\r\n", "10000000000000000000000000000000", "2147483648"}) {
    WriteFile("f", bytes);
    EXPECT_EXIT(
        {
          TextFile file;
          if (file.OpenForReading("f") == 0) file.ReadNumber();
        },
        ExitedWithCode(106), "^Runtime error 106 at 0001:0002\\.\n$")
        << bytes;
  }
}

TEST_F(TextFileTest, OpenForReadingTakesOnlyRegularFiles) {
  TextFile file;
  EXPECT_EQ(file.OpenForReading("missing"), ENOENT);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  EXPECT_EQ(file.OpenForReading("dir"), EISDIR);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  EXPECT_EQ(file.OpenForReading("fifo"), EINVAL);  // and does not wait for a writer
  WriteFile("real", "x");
  ASSERT_EQ(symlink("real", "link"), 0);
  ASSERT_EQ(file.OpenForReading("link"), 0);
  file.CloseFile();
}

TEST_F(TextFileTest, WritesExactlyTheBytesGiven) {
  TextFile file;
  ASSERT_EQ(file.CreateForWriting("out"), 0);
  file.WriteText("a,b");
  file.EndLine();
  for (long n : {0L, 255L, 65535L, -7L}) {
    file.WriteNumber(n);
    file.WriteText(" ");
  }
  file.EndLine();
  const std::string big(200000, 'z');  // more than the buffer holds
  file.WriteText(big);
  file.CloseFile();
  EXPECT_EQ(ReadFile("out"), "a,b\r\n0 255 65535 -7 \r\n" + big);
  EXPECT_THAT(testing::ListNames(), ElementsAre("out"));
}

TEST_F(TextFileTest, FailedReadIsFatalWithItsErrno) {
  WriteFile("f", "line\r\n");
  EXPECT_EXIT(
      {
        platform::FaultyFileSystem faulty;
        faulty.Fail(platform::Call::kRead, EIO);
        platform::UseFileSystem(&faulty);
        TextFile file;
        if (file.OpenForReading("f") == 0) file.ReadLine<10>();
      },
      ExitedWithCode(EIO), "^Runtime error 005 at 0001:0001\\.\n$");
}

}  // namespace
}  // namespace zarvo
