// The whole run on any file, with every buffer size: the version check, the reader it
// picks and the save. A file that is not converted must come out byte for byte as it went
// in, and every buffer size must give the same file.

#include <optional>
#include <span>

#include "driver/converter.h"
#include "platform/file_system.h"
#include "fuzz_support.h"
#include "support/scratch_folder.h"

namespace {

// The file the run leaves, or nullopt when it ended with a malformed number (and left
// the file as it was).
std::optional<std::string> Convert(const std::string& input, std::size_t buffer_size) {
  using namespace zarvo;
  testing::WriteFile("Zarvo.Cfg", input);
  Configuration config;
  LoadDefaults(config);
  RunRecord run(platform::PosixFileSystem(), {.read_buffer_size = buffer_size});
  const int status = CheckAndConvert(run, config);
  if (run.ended_by) {
    if (!run.ended_by.Is(FailureKind::kMalformedNumber)) {
      fuzzing::Fail("a failure other than a malformed number");
    }
    if (testing::ReadFile("Zarvo.Cfg") != input) fuzzing::Fail("a failed run changed the file");
    return std::nullopt;
  }
  if (status != 0) fuzzing::Fail("the run failed");
  const std::string output = testing::ReadFile("Zarvo.Cfg");
  if (output != input) fuzzing::CheckSavedFile();
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::span sizes(zarvo::fuzzing::kBufferSizes);
  const std::optional<std::string> first = Convert(input, sizes.front());
  for (const std::size_t buffer_size : sizes.subspan(1)) {
    if (Convert(input, buffer_size) != first) {
      zarvo::fuzzing::Fail("the buffer size changed the converted file");
    }
  }
  return 0;
}
