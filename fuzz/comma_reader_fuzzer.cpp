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
          return ReadCommaFormat(testing::FoundConfigFile(LineEnds::kCr, buffer), c, second,
                                 VersionText("2.00.04"));
        });
    if (!config) continue;
    if (SaveFormat200(testing::FoundConfigFile(), *config) != 0)
      fuzzing::Fail("the save did not start");
    fuzzing::CheckSavedFile();
  }
  return 0;
}
