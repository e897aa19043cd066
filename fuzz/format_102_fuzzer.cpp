// Reads any input as a 1.02 file with every buffer size, and saves what was read.

#include "driver/conversions.h"
#include "support/format_test_support.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  fuzzing::WriteConfigFile(data, size);
  const auto config = fuzzing::ReadWithEveryBufferSize([](Configuration& c, std::size_t buffer) {
    return testing::ReadConfigFile(ReadFormat102, c, LineEnds::kCr, buffer);
  });
  if (!config) return 0;
  if (testing::SaveConfigFile(*config) != 0)
    fuzzing::Fail("the save did not start");
  fuzzing::CheckSavedFile();
  return 0;
}
