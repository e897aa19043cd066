#include "driver/closing_line.h"

#include "messages.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

// Each ending's words, in a run and in a dry run, in the order of RunEnding; the words of
// the endings that list their directories have {names}.
struct Words {
  std::string_view run;
  std::string_view dry_run;
};
constexpr std::array<Words, kRunEndings> kWords = {{
    {messages::kCountConverted, messages::kCountToConvert},
    {messages::kCountCreated, messages::kCountToCreate},
    {messages::kCountNotCreated, messages::kCountNotCreated},
    {messages::kCountCurrent, messages::kCountCurrent},
    {messages::kCountLeftAsTheyAre, messages::kCountLeftAsTheyAre},
    {messages::kCountFailed, messages::kCountFailed},
}};

void Append(std::string& list, std::string_view item) {
  if (!list.empty()) list += messages::kListed;
  list += item;
}

}  // namespace

void RunTally::Count(std::string_view directory, RunEnding ending) {
  const auto index = static_cast<std::size_t>(ending);
  if (counts_[index] < kNamesShown) names_[index][counts_[index]] = directory;
  ++counts_[index];
  ++total_;
}

std::string RunTally::Listed(std::size_t index) const {
  const std::size_t count = counts_[index];
  std::string listed;
  for (std::size_t n = 0; n < count && n < kNamesShown; ++n) {
    Append(listed, Quoted(names_[index][n]));
  }
  if (count > kNamesShown) {
    Append(listed, FillMessage(messages::kMoreNames, {{"count", count - kNamesShown}}));
  }
  return listed;
}

std::string RunTally::ClosingLine(Writes writes) const {
  std::string counts;
  for (std::size_t index = 0; index < kRunEndings; ++index) {
    if (counts_[index] == 0) continue;
    const std::string_view words =
        writes == Writes::kYes ? kWords[index].run : kWords[index].dry_run;
    // Only the words with {names} show them.
    Append(counts, FillMessage(words, {{"count", counts_[index]}, {"names", Listed(index)}}));
  }
  return FillMessage(messages::kClosingLine, {{"count", total_}, {"counts", counts}});
}

}  // namespace zarvo
