#pragma once

// Shared by the fuzz targets: each input becomes the configuration file in a scratch
// folder, and a failure (a malformed number, as the file rules want) comes back as the
// value that the driver would report. Every input is read with each of kBufferSizes, and
// must give the same result with each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "config/configuration.h"
#include "support/buffer_sizes.h"
#include "textio/io_error.h"

namespace zarvo::fuzzing {

using testing::kBufferSizes;

// Enters a scratch folder (in memory where the system has one), removed when the
// process exits and sends the console to /dev/null. LLVMFuzzerInitialize calls it.
void SetUp();

// Makes `data` the whole content of Zarvo.Cfg.
void WriteConfigFile(const std::uint8_t* data, std::size_t size);

// Aborts, so that the fuzzer reports it, with `what` on standard error.
[[noreturn]] void Fail(const char* what);

// Aborts when a saved file is not 262 lines ended by CR LF that start with "2.00", or
// when anything but Zarvo.Cfg is left in the folder.
void CheckSavedFile();

// Reads Zarvo.Cfg with `read(config, buffer_size)` once for each of kBufferSizes and
// aborts unless every size gives the same outcome. Gives what was read, or nullopt when
// the reading ended with a malformed number.
template <typename Read>
std::optional<Configuration> ReadWithEveryBufferSize(Read read) {
  std::optional<std::optional<Configuration>> first;
  for (const std::size_t buffer_size : kBufferSizes) {
    std::optional<Configuration> outcome;
    Configuration config;
    LoadDefaults(config);
    const Failure failure = read(config, buffer_size);
    if (!failure) {
      outcome = config;
    } else if (!failure.Is(FailureKind::kMalformedNumber)) {
      Fail("a failure other than a malformed number");
    }
    if (!first) {
      first = outcome;
    } else if (outcome != *first) {
      Fail("the buffer size changed what was read");
    }
  }
  return *first;
}

}  // namespace zarvo::fuzzing
