#pragma once

// Shared by the fuzz targets: each input becomes the configuration file in a scratch
// folder, and a fatal error (a malformed number, as the file rules want) comes back as
// an exception instead of ending the process, so that fuzzing goes on.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarvo::fuzzing {

struct FatalExit {
  int status;
};

// Enters a scratch folder (in memory where the system has one), sends the console to
// /dev/null and turns fatal errors into FatalExit. LLVMFuzzerInitialize calls it.
void SetUp();

// Makes `data` the whole content of Zarvo.Cfg.
void WriteConfigFile(const std::uint8_t* data, std::size_t size);

// The content of Zarvo.Cfg.
std::string ReadConfigFile();

// Aborts, so that the fuzzer reports it, when a saved file is not 262 lines ended by
// CR LF that start with "2.00", or when anything but Zarvo.Cfg is left in the folder.
void CheckSavedFile();

}  // namespace zarvo::fuzzing
