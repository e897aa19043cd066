// The whole run on any file: the version check, the reader it picks and the save. A file
// that is not converted must come out byte for byte as it went in.

#include "driver/converter.h"
#include "fuzz_support.h"
#include "textio/io_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  fuzzing::WriteConfigFile(data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  Configuration config;
  LoadDefaults(config);
  try {
    if (CheckAndConvert(config) != 0) __builtin_trap();
  } catch (const fuzzing::FatalExit& fatal) {
    if (fatal.status != kMalformedNumber || fuzzing::ReadConfigFile() != input) __builtin_trap();
    return 0;
  }
  const std::string output = fuzzing::ReadConfigFile();
  if (output != input) fuzzing::CheckSavedFile();
  return 0;
}
