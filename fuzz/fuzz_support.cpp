/*
 * Gives the fuzz targets one scratch folder as their current directory, so that the bare name
 * Zarvo.Cfg means the file under test. The fuzzer calls LLVMFuzzerInitialize once, and SetUp must
 * have run before a target writes its first input. CheckSavedFile then judges what the save left
 * there, and a broken rule ends in Fail.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/signals.h"
#include "support/scratch_folder.h"

namespace zarvo::fuzzing {
namespace {

// Kept here because an atexit handler takes no argument.
std::string scratch_folder;

void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_folder, ignored);
}

}  // namespace

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  // abort runs no atexit handlers, so the scratch folder of a failed check stays on disk.
  std::abort();
}

void SetUp() {
  namespace fs = std::filesystem;
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "zarvo-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  scratch_folder = pattern;
  std::atexit(RemoveScratchFolder);
  fs::current_path(pattern);
  const int null = open("/dev/null", O_WRONLY);
  // Only standard output is silenced: Fail reports on standard error.
  dup2(null, STDOUT_FILENO);
  close(null);
}

void WriteConfigFile(const std::uint8_t* data, std::size_t size) {
  testing::WriteFile("Zarvo.Cfg", std::string(reinterpret_cast<const char*>(data), size));
}

void CheckSavedFile() {
  const std::string saved = testing::ReadFile("Zarvo.Cfg");
  if (!saved.starts_with("2.00\r\n")) Fail("the saved file does not start with 2.00");
  std::size_t lines = 0;
  for (std::size_t at = 0; at < saved.size(); ++at) {
    if (saved[at] == '\r') {
      if (at + 1 >= saved.size() || saved[at + 1] != '\n') Fail("a CR without LF");
      ++lines;
    }
  }
  // Each CR counted has its LF by now, so 262 is the number of CR LF pairs, and the ending rules
  // out text after the last pair.
  if (lines != 262 || !saved.ends_with("\r\n")) Fail("the saved file is not 262 lines");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  if (entries != 1) Fail("a stray file was left");
}

}  // namespace zarvo::fuzzing

// Every target starts here once, before its first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zarvo::fuzzing::SetUp();
  return 0;
}
