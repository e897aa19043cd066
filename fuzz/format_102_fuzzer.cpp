// Reads any input as a 1.02 file and saves what was read.

#include "driver/conversions.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  fuzzing::WriteConfigFile(data, size);
  Configuration config;
  LoadDefaults(config);
  try {
    if (ReadFormat102(config) != 0) __builtin_trap();
  } catch (const fuzzing::FatalExit& fatal) {
    if (fatal.status != kMalformedNumber) __builtin_trap();
    return 0;
  }
  if (SaveFormat200(config) != 0) __builtin_trap();
  fuzzing::CheckSavedFile();
  return 0;
}
