#include "textio/line_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

// Every stop byte at every place around the block edges, in ranges of every size: the
// answer is always the first stop inside the range, never one in the padding behind it.
TEST(LineStopTest, FindsTheFirstStopInsideTheRange) {
  for (const char stop : {kCr, kEndOfData}) {
    for (std::size_t size = 0; size <= 200; ++size) {
      for (std::size_t at = 0; at <= size + kLineScanPadding; ++at) {
        std::string bytes(size + kLineScanPadding + 1, 'x');
        bytes[at] = stop;
        const std::size_t expected = at < size ? at : size;
        ASSERT_EQ(LineStop(bytes.data(), size), expected) << "size " << size << " at " << at;
      }
    }
  }
}

TEST(LineStopTest, TakesWhicheverStopComesFirst) {
  const std::string padding(kLineScanPadding, '\r');
  const std::pair<std::string, std::size_t> cases[] = {
      {"ab\x1a"
       "c\rd",
       2},
      {"ab\rc\x1a", 2},
      {"a\nb\n\rc", 4},  // LF is no stop
      {std::string(100, 'x') + "\x1a" + std::string(10, 'y') + "\r", 100},
      {std::string(100, 'x') + "\r" + std::string(10, 'y') + "\x1a", 100},
      {std::string(5000, 'x'), 5000},
  };
  for (const auto& [line, stop] : cases) {
    const std::string bytes = line + padding;
    EXPECT_EQ(LineStop(bytes.data(), line.size()), stop);
  }
}

}  // namespace
}  // namespace zarvo
