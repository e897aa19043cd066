// Reads any input as a 2.00.04 and as a 2.00.0x file and saves what was read.

#include "driver/conversions.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  for (const HasSecondAddress second : {HasSecondAddress::kYes, HasSecondAddress::kNo}) {
    fuzzing::WriteConfigFile(data, size);
    Configuration config;
    LoadDefaults(config);
    try {
      if (ReadCommaFormat(config, second, VersionText("2.00.04")) != 0) __builtin_trap();
    } catch (const fuzzing::FatalExit& fatal) {
      if (fatal.status != kMalformedNumber) __builtin_trap();
      continue;
    }
    if (SaveFormat200(config) != 0) __builtin_trap();
    fuzzing::CheckSavedFile();
  }
  return 0;
}
