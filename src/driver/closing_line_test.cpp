/*
 * Feeds a list of finished runs to a RunTally and compares the whole closing line, as the operator
 * would see it. The cases cover the order of the endings, the words for a run and a dry run, and
 * the lists of names, which are cut after ten.
 */
#include "driver/closing_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zarvo {
namespace {

using Runs = std::vector<std::pair<std::string, RunEnding>>;

std::string LineFor(const Runs& runs, Writes writes = Writes::kYes) {
  RunTally tally;
  // Bound by reference because the tally keeps views of the names: a copy made for each turn would
  // be gone before ClosingLine reads them.
  for (const auto& [directory, ending] : runs) tally.Count(directory, ending);
  return tally.ClosingLine(writes);
}

// `count` directories "d1", "d2", ... whose runs ended as `ending`.
Runs Many(int count, RunEnding ending) {
  Runs runs;
  for (int n = 1; n <= count; ++n) runs.emplace_back("d" + std::to_string(n), ending);
  return runs;
}

TEST(ClosingLineTest, CountsEachEndingInItsOrder) {
  using enum RunEnding;
  // Out of order on purpose: the counts must follow RunEnding, while "f" before "g" shows that
  // names keep the order they were counted in.
  const Runs mix = {{"f", kFailed},  {"u", kLeftAsItIs}, {"c", kCurrent},   {"d", kNotCreated},
                    {"e", kCreated}, {"a", kConverted},  {"b", kConverted}, {"g", kFailed}};
  EXPECT_EQ(LineFor({{"s/a", kConverted}, {"s/c", kCurrent}, {"s/b", kLeftAsItIs}}),
            "3 directories: 1 converted, 1 already in the 2.00 layout, 1 left as they are "
            "('s/b')");
  EXPECT_EQ(LineFor(mix),
            "8 directories: 2 converted, 1 created, 1 not created, 1 already in the 2.00 "
            "layout, 1 left as they are ('u'), 2 failed ('f', 'g')");
  EXPECT_EQ(LineFor(mix, Writes::kNo),
            "8 directories: 2 to convert, 1 to create, 1 not created, 1 already in the 2.00 "
            "layout, 1 left as they are ('u'), 2 failed ('f', 'g')");
  // The same directory given twice counts as two runs.
  EXPECT_EQ(LineFor({{"a", kCreated}, {"a", kCreated}}), "2 directories: 2 created");
  EXPECT_EQ(LineFor({{"a", kCurrent}, {"b", kNotCreated}}),
            "2 directories: 1 not created, 1 already in the 2.00 layout");
}

TEST(ClosingLineTest, NamesTheFirstTenOfAListAndCountsTheRest) {
  using enum RunEnding;
  const std::string ten = "'d1', 'd2', 'd3', 'd4', 'd5', 'd6', 'd7', 'd8', 'd9', 'd10'";
  EXPECT_EQ(LineFor(Many(10, kLeftAsItIs)), "10 directories: 10 left as they are (" + ten + ")");
  // The eleventh name is only counted: 11 - 10 gives "1 more".
  EXPECT_EQ(LineFor(Many(11, kFailed)), "11 directories: 11 failed (" + ten + ", and 1 more)");
  Runs runs = Many(13, kLeftAsItIs);
  // An empty name still shows as a pair of quotes, and an escape byte or a quote inside a name is
  // written as its hex code.
  runs.emplace_back("", kFailed);
  runs.emplace_back("b\x1b[31m", kFailed);
  runs.emplace_back("it's", kFailed);
  EXPECT_EQ(LineFor(runs), "16 directories: 13 left as they are (" + ten +
                               ", and 3 more), 3 failed ('', 'b\\x1B[31m', 'it\\x27s')");
}

}  // namespace
}  // namespace zarvo
