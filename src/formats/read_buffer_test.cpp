// Every reader gives the same configuration whatever the size of its buffer: a line end,
// a CR LF pair, a number token or a byte 26 may fall on any side of a buffer's edge.

#include <gtest/gtest.h>

#include <string>

#include "driver/conversions.h"
#include "support/buffer_sizes.h"
#include "support/format_test_support.h"
#include "support/scratch_folder.h"

namespace zarvo {
namespace {

// k2000x stands for the comma layout without a second address, k20004 for the one with it.
enum class Layout { k102, k20004, k2000x };

struct Case {
  const char* what;
  Layout layout;
  std::string file;
  // With this default an LF on its own is text, as in the name "A\nB" below; the cases with Unix
  // line ends have to ask for kCrOrLf.
  LineEnds ends = LineEnds::kCr;
};

// Starts from the defaults on each call, so nothing from a read with another buffer size can carry
// over and hide a difference.
Configuration Read(const Case& c, std::size_t buffer_size) {
  Configuration config;
  LoadDefaults(config);
  const auto read = [&c](LineReader& file, Configuration& into, LossList& losses) {
    switch (c.layout) {
      case Layout::k102:
        return ReadFormat102(file, into, losses);
      case Layout::k20004:
        return ReadCommaFormat(file, into, losses, HasSecondAddress::kYes);
      // Leaves the switch for the return below it, which also gives the lambda a result on every
      // path.
      case Layout::k2000x:
        break;
    }
    return ReadCommaFormat(file, into, losses, HasSecondAddress::kNo);
  };
  const Failure error = testing::ReadConfigFile(read, config, c.ends, buffer_size);
  EXPECT_EQ(error, 0) << c.what;
  return config;
}

TEST(ReadBufferTest, EveryBufferSizeGivesTheSameConfiguration) {
  // Longer than a name's 30 characters and than the 255 read of a line. In the 2.00.04 case the
  // line for slot 9 is cut before its third comma, so these letters end up in the path.
  const std::string long_name(300, 'n');
  const Case cases[] = {
      {"1.02 groups", Layout::k102,
       "1.02\r\nJo\r\nBoard\r\n2\r\n280/1\r\n25\r\n"
       "0\r\n3\r\nNetmail\r\nC:\\NET\\\r\n7\r\n2\r\nLocal, fast\r\nD:\\MSG\\\r\n"
       "12\r\n300\r\n" +
           long_name + "\r\nE:\\\r\n"},
      {"1.02 with blank lines, signs, lone CRs and LFs", Layout::k102,
       "1.02\rJo\r\n\r2\r\n280/1\r\n$1F\r\n\r\n \t\r\n+5\r\n-1\r\nA\nB\r\nP\r\r\n"
       "\r\n$FF\r\n1\r\n\r\nQ\r\n\r\n\r\n"},
      {"1.02 ended by a byte 26", Layout::k102,
       "1.02\r\nJo\r\nB\r\n2\r\n1/1\r\n0\r\n4\r\n1\r\nN\r\nP\r\n\x1a"
       "5\r\n1\r\nX\r\nY\r\n"},
      {"1.02 without a last line end", Layout::k102,
       "1.02\r\nJo\r\nB\r\n2\r\n1/1\r\n0\r\n4\r\n1\r\nN\r\nP"},
      {"2.00.04 areas", Layout::k20004,
       "2.00.04\r\nJo\r\nBoard\r\n2:280/1\r\n2:280/2\r\n\r\n 1200 \r\n"
       "0,3,Netmail,C:\\NET\\\r\n\r\n12,1,Local, fast,D:\\Msg\\\r\n7\r\n5,300,A,B\r\n"
       "9,1," +
           long_name + "," + long_name + "\r\n255,0,Last,Z\r\n1,1,after,255\r\n"},
      {"2.00.0x areas with lone CRs and a byte 26", Layout::k2000x,
       "2.00.01\rJo\rBoard\r2:280/1\r$10\r0,3,N,P\r4,4,M\nN,Q\r\x1a"
       "255,1,X,Y\r\n"},
      {"1.02 with Unix line ends, a CR LF and a lone CR", Layout::k102,
       "1.02\nJo\nBoard\n2\n280/1\n25\n\n0\n3\nNetmail\r\nC:\\NET\\\n7\r2\nLocal\n\n\n12\n300\n" +
           long_name + "\nE:\\\n\n",
       LineEnds::kCrOrLf},
      {"2.00.04 with Unix line ends", Layout::k20004,
       "2.00.04\nJo\nBoard\n2:280/1\n2:280/2\n\n 1200 \n0,3,Netmail,C:\\NET\\\r\n\n12,1,L,D\n" +
           long_name + "\n255,0,Last,Z\n1,1,after,255\n",
       LineEnds::kCrOrLf},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case has its own folder, gone before the next case starts.
    testing::ScratchFolder scratch{testing::ScratchFolder::kEnter};
    testing::WriteFile(std::string(kConfigFileName), c.file);
    // The default size is the yardstick: the test shows that the sizes agree, not that the values
    // are right, which the readers' own tests check.
    const Configuration expected = Read(c, kDefaultReadBufferSize);
    for (const std::size_t size : testing::kBufferSizes) {
      // Compared inside EXPECT_TRUE, so a failure shows the case and the buffer size instead of
      // two whole configurations.
      EXPECT_TRUE(Read(c, size) == expected) << c.what << ", buffer of " << size;
    }
  }
}

}  // namespace
}  // namespace zarvo
