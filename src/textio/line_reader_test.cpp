#include "textio/line_reader.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "support/faulty_file_system.h"
#include "platform/file_system.h"
#include "support/buffer_sizes.h"
#include "support/found_file.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

using ::testing::ElementsAre;
using testing::WriteFile;

using testing::kBufferSizes;

// `name` in the current folder, found and opened as a run finds its file.
platform::FoundFile Found(const std::string& name) {
  platform::FoundFile found;
  EXPECT_EQ(testing::FindInCurrentFolder(platform::PosixFileSystem(), name, &found), 0) << name;
  return found;
}

// Every line of `bytes` as ReadLine<N> gives it, until the end of the data.
template <std::size_t N>
std::vector<std::string> ReadLines(const std::string& bytes, std::size_t buffer_size,
                                   LineEnds ends = LineEnds::kCr) {
  WriteFile("f", bytes);
  LineReader file(platform::PosixFileSystem(), buffer_size, ends);
  const platform::FoundFile opened = Found("f");
  EXPECT_EQ(file.OpenForReading(opened), 0);
  std::vector<std::string> lines;
  while (!file.AtEndOfData()) lines.emplace_back(file.ReadLine<N>().view());
  EXPECT_EQ(file.EndReading(), 0);
  return lines;
}

// The same lines, whatever the buffer's size.
template <std::size_t N>
void ExpectLines(const std::string& bytes, const std::vector<std::string>& lines,
                 LineEnds ends = LineEnds::kCr) {
  for (const std::size_t size : kBufferSizes) {
    EXPECT_EQ(ReadLines<N>(bytes, size, ends), lines) << "buffer of " << size << ": " << bytes;
  }
}

class LineReaderTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_{testing::ScratchFolder::kEnter};
};

TEST_F(LineReaderTest, LineEnds) {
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
      {"\r\n\n", {"", "\n"}},
  };
  for (const Case& c : cases) ExpectLines<255>(c.bytes, c.lines);
}

// A file with Unix line ends: a line ends at an LF, at CR LF or at a lone CR.
TEST_F(LineReaderTest, UnixLineEnds) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r\n", {"a", ""}},  // the LF ended the line; the CR LF is the next one's end
      {"a\r\r\n\n", {"a", "", ""}},
      {"a\n\x1a"
       "b\n",
       {"a"}},
  };
  for (const auto& [bytes, lines] : cases) ExpectLines<255>(bytes, lines, LineEnds::kCrOrLf);
}

// Read with either line end, a line tells which byte ended it.
TEST_F(LineReaderTest, LastLineEndTellsWhatEndedTheLine) {
  const std::pair<std::string, char> cases[] = {
      {"2.00\nx\r\n", '\n'},      {"2.00\r\nx\n", '\r'}, {"2.00\rx\n", '\r'},
      {"2.00.04abcdef\nx", '\n'}, {"2.00\x1a\n", 0},     {"2.00", 0},
  };
  for (const auto& [bytes, end] : cases) {
    WriteFile("f", bytes);
    for (const std::size_t size : kBufferSizes) {
      LineReader file(platform::PosixFileSystem(), size, LineEnds::kCrOrLf);
      const platform::FoundFile opened = Found("f");
      ASSERT_EQ(file.OpenForReading(opened), 0);
      file.ReadLine<10>();
      EXPECT_EQ(file.LastLineEnd(), end) << "buffer of " << size << ": " << bytes;
      EXPECT_EQ(file.EndReading(), 0);
    }
  }
}

TEST_F(LineReaderTest, ByteTwentySixEndsTheDataWhereverItStands) {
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
  for (const auto& [bytes, lines] : cases) ExpectLines<255>(bytes, lines);
}

TEST_F(LineReaderTest, LongerLinesKeepTheirFirstCharactersAndTheNextLineStillFollows) {
  const std::string long_line(300, 'x');
  ExpectLines<255>(long_line + "\r\nnext\r\n", {std::string(255, 'x'), "next"});
  ExpectLines<10>("2.00.04abcdef\r\n1\r\n", {"2.00.04abc", "1"});
  // A line far longer than the buffer is passed over, not held.
  const std::string huge(1 << 20, 'h');
  EXPECT_THAT(ReadLines<30>(huge + "\r\n" + huge + "\rend", kDefaultReadBufferSize),
              ElementsAre(std::string(30, 'h'), std::string(30, 'h'), "end"));
}

// Lines of every length and both line ends, read as lines and as numbers.
TEST_F(LineReaderTest, LinesAndNumbersOfEveryLength) {
  std::mt19937 random(2026);
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<int> numbers;
  while (bytes.size() < 20'000) {
    std::string line;
    if (random() % 2 == 0) {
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
  ExpectLines<255>(bytes, expected_lines);

  for (const std::size_t size : kBufferSizes) {
    LineReader file(platform::PosixFileSystem(), size);
    const platform::FoundFile opened = Found("f");
    ASSERT_EQ(file.OpenForReading(opened), 0);
    std::vector<int> read;
    for (const std::string& line : lines) {
      if (!line.empty() && line[0] >= '0' && line[0] <= '9') read.push_back(file.ReadNumber());
      file.SkipLine();
    }
    std::vector<int> expected;
    for (const int number : numbers) expected.push_back(static_cast<std::int16_t>(number));
    EXPECT_EQ(read, expected) << "buffer of " << size;
    EXPECT_TRUE(file.AtEndOfData());
    EXPECT_EQ(file.EndReading(), 0);
  }
}

TEST_F(LineReaderTest, ReadNumberPassesOverBlanksAcrossLines) {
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
      {std::string(31, '0') + "7", {7}},  // and all 32 of them do
      {"1 2\r\n3\r\n", {1, 3}},           // the rest of the line is dropped by SkipLine
  };
  for (const Case& c : cases) {
    WriteFile("f", c.bytes);
    for (const std::size_t size : kBufferSizes) {
      LineReader file(platform::PosixFileSystem(), size);
      const platform::FoundFile opened = Found("f");
      ASSERT_EQ(file.OpenForReading(opened), 0);
      std::vector<int> numbers;
      while (!file.AtEndOfData()) {
        numbers.push_back(file.ReadNumber());
        file.SkipLine();
      }
      EXPECT_EQ(numbers, c.numbers) << "buffer of " << size << ": " << c.bytes;
      EXPECT_EQ(file.ReadNumber(), 0);  // at the end of the data
      EXPECT_EQ(file.EndReading(), 0);
    }
  }
}

// Lines are counted from 1 as the line rules end them, wherever the buffer's edges
// fall; a line's whole length is told however little of it is kept.
TEST_F(LineReaderTest, CountsLinesAndTellsTheirWholeLength) {
  struct Case {
    std::string bytes;
    LineEnds ends;
    std::vector<std::pair<long, std::size_t>> lines;  // LineNumber before, LastLineLength
  };
  const Case cases[] = {
      {"ab\r\ncdefg\rh\r\n", LineEnds::kCr, {{1, 2}, {2, 5}, {3, 1}}},
      {"a\nb\r\n\r\nc", LineEnds::kCr, {{1, 3}, {2, 0}, {3, 1}}},  // a lone LF is a character
      {"a\nb\r\n\r\nc", LineEnds::kCrOrLf, {{1, 1}, {2, 1}, {3, 0}, {4, 1}}},
      {"a\r\r\n\n", LineEnds::kCrOrLf, {{1, 1}, {2, 0}, {3, 0}}},
      {std::string(300, 'x') + "\r\n\r\n" + std::string(70, 'y') + "\x1a\r\n",
       LineEnds::kCr,
       {{1, 300}, {2, 0}, {3, 70}}},
  };
  for (const Case& c : cases) {
    WriteFile("f", c.bytes);
    for (const std::size_t size : kBufferSizes) {
      LineReader file(platform::PosixFileSystem(), size, c.ends);
      const platform::FoundFile opened = Found("f");
      ASSERT_EQ(file.OpenForReading(opened), 0);
      std::vector<std::pair<long, std::size_t>> lines;
      while (!file.AtEndOfData()) {
        const long number = file.LineNumber();
        file.ReadLine<3>();
        lines.emplace_back(number, file.LastLineLength());
      }
      EXPECT_EQ(lines, c.lines) << "buffer of " << size << ": " << c.bytes;
      EXPECT_EQ(file.EndReading(), 0);
    }
  }
}

// Blanks and blank lines before a token count as the line rules end them, and the token's
// line is the number after ReadNumber.
TEST_F(LineReaderTest, NumbersKnowTheirLine) {
  struct Case {
    std::string bytes;
    LineEnds ends;
    std::vector<std::pair<long, std::int64_t>> numbers;  // line, value before the cut
  };
  const Case cases[] = {
      {"\r\n\n\r\r\n  5 \r\n70000", LineEnds::kCr, {{4, 5}, {5, 70000}}},
      {"\r\n\n\r\r\n  5 \r\n70000", LineEnds::kCrOrLf, {{5, 5}, {6, 70000}}},
      {"1\r\n \t\r\n\r\n-1\r\n$10000", LineEnds::kCr, {{1, 1}, {4, -1}, {5, 65536}}},
  };
  for (const Case& c : cases) {
    WriteFile("f", c.bytes);
    for (const std::size_t size : kBufferSizes) {
      LineReader file(platform::PosixFileSystem(), size, c.ends);
      const platform::FoundFile opened = Found("f");
      ASSERT_EQ(file.OpenForReading(opened), 0);
      std::vector<std::pair<long, std::int64_t>> numbers;
      while (!file.AtEndOfData()) {
        file.ReadNumber();
        numbers.emplace_back(file.LineNumber(), file.LastNumberValue());
        file.SkipLine();
      }
      EXPECT_EQ(numbers, c.numbers) << "buffer of " << size << ": " << c.bytes;
      EXPECT_EQ(file.EndReading(), 0);
    }
  }
}

// A malformed number stops the reading as a failure of its own, with its line and token:
// nothing is read after it, and the reading's end hands it back.
TEST_F(LineReaderTest, MalformedNumberStopsTheReadingAndTheCloseHandsItBack) {
  struct Case {
    std::string bytes;
    long line;
    std::string token;
  };
  const Case cases[] = {
      {"4x\r\n7\r\n", 1, "4x"},
      {"7\r\nx\r\n8\r\n", 2, "x"},
      {"1\r\n2\r\n$", 3, "$"},
      {"10000000000000000000000000000000", 1, "10000000000000000000000000000000"},
      {"2147483648\r\nrest", 1, "2147483648"},
  };
  for (const Case& c : cases) {
    for (const std::size_t buffer_size : kBufferSizes) {
      WriteFile("f", c.bytes);
      LineReader file(platform::PosixFileSystem(), buffer_size);
      const platform::FoundFile opened = Found("f");
      ASSERT_EQ(file.OpenForReading(opened), 0);
      for (long line = 1; line < c.line; ++line) EXPECT_NE(file.ReadNumber(), 0) << c.bytes;
      EXPECT_EQ(file.ReadNumber(), 0) << c.bytes;
      EXPECT_TRUE(file.Failed()) << c.bytes;
      EXPECT_TRUE(file.AtEndOfData()) << c.bytes;
      EXPECT_EQ(file.ReadLine<10>().view(), "") << c.bytes;
      EXPECT_EQ(file.ReadNumber(), 0) << c.bytes;
      const Failure failure = file.EndReading();
      EXPECT_EQ(failure.kind, FailureKind::kMalformedNumber) << c.bytes;
      EXPECT_EQ(failure.site, IoSite::kReadNumber) << c.bytes;
      EXPECT_EQ(failure.line, c.line) << c.bytes;
      EXPECT_EQ(failure.token, c.token) << c.bytes << ", buffer " << buffer_size;
      EXPECT_EQ(failure, kMalformedNumber);
    }
  }
}

// A read or a look at the file that fails is the reader's failure, with its errno value
// and site: the data ends there, and the reading's end hands it back.
TEST_F(LineReaderTest, FailedCallStopsTheReadingWithItsErrno) {
  enum class Then { kReadLine, kReadNumber };
  struct Case {
    const char* what;
    platform::Call call;
    Then then;
    const char* read;  // what the first read gives
    IoSite site;
  };
  const Case cases[] = {
      {"the read", platform::Call::kRead, Then::kReadLine, "", IoSite::kRead},
      {"the look for a token that is no number", platform::Call::kStatusOf, Then::kReadNumber, "",
       IoSite::kRead},
      {"the look at the end", platform::Call::kStatusOf, Then::kReadLine, "x", IoSite::kRead},
  };
  for (const Case& c : cases) {
    WriteFile("f", "x\r\nline\r\n");
    platform::FaultyFileSystem faulty;
    LineReader file(faulty);
    const platform::FoundFile opened = Found("f");
    ASSERT_EQ(file.OpenForReading(opened), 0) << c.what;
    faulty.Fail(c.call, EIO);  // after the open's own look at the file
    if (c.then == Then::kReadNumber) {
      EXPECT_EQ(file.ReadNumber(), 0) << c.what;
      EXPECT_TRUE(file.AtEndOfData()) << c.what;
    } else {
      EXPECT_EQ(file.ReadLine<10>().view(), c.read) << c.what;
    }
    const Failure failure = file.EndReading();
    EXPECT_EQ(failure, EIO) << c.what;
    EXPECT_EQ(failure.site, c.site) << c.what;
  }
}

// Waits until the clock that stamps files has moved on from `status`'s times: a file
// written now gets a later modification and status change time. The clock always moves,
// so no bound is needed.
void WaitForTheNextTick(const platform::FileStatus& status) {
  for (;;) {
    WriteFile("tick", "");
    struct stat probe;
    ASSERT_EQ(stat("tick", &probe), 0);
    const auto later = [&probe](const timespec& time) {
      return probe.st_mtim.tv_sec != time.tv_sec ? probe.st_mtim.tv_sec > time.tv_sec
                                                 : probe.st_mtim.tv_nsec > time.tv_nsec;
    };
    if (later(status.modified) && later(status.changed)) break;
    const timespec a_moment{0, 1'000'000};
    nanosleep(&a_moment, nullptr);
  }
  ASSERT_EQ(unlink("tick"), 0);
}

// A file that changes between the open and the end is reported at the end, with
// whatever buffer: one that grew or shrank, one rewritten to the same size (its
// modification time tells), and, with ChangeTime::kCompare alone, one whose status
// changed. A number that does not parse in a changed file is no error of the file's.
TEST_F(LineReaderTest, FileThatChangesWhileItIsReadIsReportedAtTheClose) {
  struct Case {
    const char* what;
    void (*change)();
    ChangeTime change_time;
    int status;
  };
  const Case cases[] = {
      {"unchanged", [] {}, ChangeTime::kCompare, 0},
      {"grown", [] { WriteFile("f", "12\r\n34\r\n56\r\n78\r\n"); }, ChangeTime::kIgnore,
       kFileChanged},
      {"cut short", [] { WriteFile("f", "12\r\n"); }, ChangeTime::kIgnore, kFileChanged},
      {"emptied", [] { WriteFile("f", ""); }, ChangeTime::kIgnore, kFileChanged},
      {"torn into a malformed number", [] { WriteFile("f", "1x\r\n3x\r\n"); }, ChangeTime::kIgnore,
       kFileChanged},
      {"given another mode", [] { chmod("f", 0600); }, ChangeTime::kIgnore, 0},
      {"given another mode, change time compared", [] { chmod("f", 0600); }, ChangeTime::kCompare,
       kFileChanged},
  };
  for (const Case& c : cases) {
    for (const std::size_t buffer_size : kBufferSizes) {
      WriteFile("f", "12\r\n34\r\n");
      chmod("f", 0644);
      const platform::FoundFile found = Found("f");
      LineReader file(platform::PosixFileSystem(), buffer_size);
      ASSERT_EQ(file.OpenForReading(found), 0);
      WaitForTheNextTick(found.status);  // so that the change shows in the time
      c.change();
      while (!file.AtEndOfData()) file.ReadNumber();
      EXPECT_EQ(file.EndReading(c.change_time), c.status) << c.what << ", buffer " << buffer_size;
    }
  }
}

// A reader opened again starts again from the file's first byte, whatever it read before.
TEST_F(LineReaderTest, ReaderOpenedAgainReadsTheFileAgain) {
  for (const std::size_t buffer_size : kBufferSizes) {
    WriteFile("f", "12\r\n34\r\n");
    const platform::FoundFile opened = Found("f");
    LineReader file(platform::PosixFileSystem(), buffer_size);
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(file.OpenForReading(opened), 0);
      std::vector<std::string> lines;
      while (!file.AtEndOfData()) lines.emplace_back(file.ReadLine<8>().view());
      EXPECT_THAT(lines, ElementsAre("12", "34")) << "pass " << pass << ", buffer " << buffer_size;
      EXPECT_EQ(file.EndReading(), 0);
    }
  }
}

// The end of the file, once met, is not read again: a read that would fail there is
// never made.
TEST_F(LineReaderTest, EndOnceMetIsNotReadAgain) {
  for (const std::size_t buffer_size : kBufferSizes) {
    WriteFile("f", "12\r\n34\r\n");
    platform::FaultyFileSystem faulty;
    LineReader file(faulty, buffer_size);
    const platform::FoundFile opened = Found("f");
    ASSERT_EQ(file.OpenForReading(opened), 0);
    while (!file.AtEndOfData()) file.ReadNumber();
    faulty.Fail(platform::Call::kRead, EIO);
    EXPECT_TRUE(file.AtEndOfData());
    EXPECT_EQ(file.ReadNumber(), 0);
    EXPECT_EQ(file.EndReading(), 0) << "buffer " << buffer_size;
  }
}

// A line added after the end was read, before the reading's end, shows there all the same.
TEST_F(LineReaderTest, LineAddedAfterTheEndWasReadIsReportedAtTheClose) {
  for (const std::size_t buffer_size : kBufferSizes) {
    WriteFile("f", "12\r\n34\r\n");
    LineReader file(platform::PosixFileSystem(), buffer_size);
    const platform::FoundFile opened = Found("f");
    ASSERT_EQ(file.OpenForReading(opened), 0);
    while (!file.AtEndOfData()) file.ReadNumber();
    WriteFile("f", "12\r\n34\r\n56\r\n");
    EXPECT_TRUE(file.AtEndOfData());
    EXPECT_EQ(file.EndReading(), kFileChanged) << "buffer " << buffer_size;
  }
}

// A read that comes up short of the size the file had at the open tells of a change,
// even when the file is put back as it was, time and all, before the reading's end.
TEST_F(LineReaderTest, ReadThatComesUpShortTellsOfAChange) {
  for (const std::size_t buffer_size : kBufferSizes) {
    WriteFile("f", "12\r\n34\r\n");
    struct stat before;
    ASSERT_EQ(stat("f", &before), 0);
    LineReader file(platform::PosixFileSystem(), buffer_size);
    const platform::FoundFile opened = Found("f");
    ASSERT_EQ(file.OpenForReading(opened), 0);
    ASSERT_EQ(truncate("f", 4), 0);
    while (!file.AtEndOfData()) file.ReadNumber();
    WriteFile("f", "12\r\n34\r\n");
    const timespec times[] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "f", times, 0), 0);
    EXPECT_EQ(file.EndReading(), kFileChanged) << "buffer " << buffer_size;
  }
}

// A file written in the tick of the clock that stamps files is read only once that tick
// is over: a write after the open then always shows in the modification time.
TEST_F(LineReaderTest, WriteInTheTickOfTheOpenStillShows) {
  for (int trial = 0; trial < 20; ++trial) {
    WriteFile("f", "12\r\n");
    LineReader file(platform::PosixFileSystem());
    const platform::FoundFile opened = Found("f");
    ASSERT_EQ(file.OpenForReading(opened), 0);
    WriteFile("f", "34\r\n");  // the same size
    while (!file.AtEndOfData()) file.ReadNumber();
    EXPECT_EQ(file.EndReading(), kFileChanged) << trial;
  }
}

// What was found is what is read: a file changed between its open and the reader's own
// comes back as changed at the end, and nothing of it is read.
TEST_F(LineReaderTest, FileChangedSinceItWasFoundIsNotRead) {
  WriteFile("f", "12\r\n");
  const platform::FoundFile found = Found("f");
  WriteFile("f", "34\r\n56\r\n");
  LineReader file(platform::PosixFileSystem());
  ASSERT_EQ(file.OpenForReading(found), 0);
  EXPECT_TRUE(file.AtEndOfData());
  EXPECT_EQ(file.EndReading(), kFileChanged);
}

}  // namespace
}  // namespace zarvo
