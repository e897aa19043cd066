// Reads any input as a 2.00.04 and as a 2.00.0x file with every buffer size, and saves
// what was read.

#include "driver/conversions.h"
#include "support/format_test_support.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  for (const HasSecondAddress second : {HasSecondAddress::kYes, HasSecondAddress::kNo}) {
    fuzzing::WriteConfigFile(data, size);
    const auto config =
        fuzzing::ReadWithEveryBufferSize([second](Configuration& c, std::size_t buffer) {
          const auto read = [second](LineReader& file, Configuration& into, LossList& losses) {
            return ReadCommaFormat(file, into, losses, second);
          };
          return testing::ReadConfigFile(read, c, LineEnds::kCr, buffer);
        });
    if (!config) continue;
    if (testing::SaveConfigFile(*config) != 0)
      fuzzing::Fail("the save did not start");
    fuzzing::CheckSavedFile();
  }
  return 0;
}
