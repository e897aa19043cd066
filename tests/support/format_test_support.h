#pragma once

// For the format tests and the fuzz targets: whole files in the 2.00 layout, written out
// independently of the saver, so that a test states the exact bytes it expects, and a
// reader's file read and saved again.

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "driver/config_file_name.h"
#include "driver/conversions.h"
#include "support/scratch_folder.h"

namespace zarvo::testing {

// The run record of the configuration file in the current folder, found and opened as a
// run finds it through `fs` (or, with no file there, saying where a fresh one goes).
inline RunRecord FoundConfigFile(platform::FileSystem& fs, Request request = {},
                                 LineEnds ends = LineEnds::kCr) {
  RunRecord run(fs, std::move(request));
  run.line_ends = ends;
  [[maybe_unused]] const Failure failure = FindConfigFile(run);
  return run;
}

// The same through the POSIX file system, read with a buffer of `buffer_size` bytes.
inline RunRecord FoundConfigFile(LineEnds ends = LineEnds::kCr,
                                 std::size_t buffer_size = kDefaultReadBufferSize) {
  return FoundConfigFile(platform::PosixFileSystem(), {.read_buffer_size = buffer_size}, ends);
}

struct Header200 {
  std::string sysop = "Sysop";
  std::string bbs = "Zarvo BBS";
  std::string address = "0/0";
  std::string second_address = "0/0";
  std::string numeric = "0";
};

// A 2.00 file: `header`, then the area line of every slot, "n,0,," where `areas` has no
// text "kind,name,path" for it. Every line ends with CR LF.
inline std::string File200(const Header200& header, const std::map<int, std::string>& areas,
                           const std::string& version = "2.00") {
  std::string file = version + "\r\n" + header.sysop + "\r\n" + header.bbs + "\r\n" +
                     header.address + "\r\n" + header.second_address + "\r\n" + header.numeric +
                     "\r\n";
  for (int n = 0; n < 256; ++n) {
    const auto area = areas.find(n);
    file += std::to_string(n) + "," + (area == areas.end() ? "0,," : area->second) + "\r\n";
  }
  return file;
}

// Makes `file` the Zarvo.Cfg of the current folder, reads it with `read(found, config)`
// as a reader's test wants, and saves what was read; gives the saved file, or a line
// that says which step failed.
template <typename Read>
std::string Convert(const std::string& file, Read read) {
  WriteFile(std::string(kConfigFileName), file);
  Configuration config;
  LoadDefaults(config);
  if (const Failure failure = read(FoundConfigFile(), config)) {
    return "the reader failed with " + std::to_string(ExitCodeOf(failure));
  }
  if (const Refusal refusal = SaveFormat200(FoundConfigFile(), config)) {
    return "the save failed with " + std::to_string(ExitCodeOf(refusal.failure));
  }
  return ReadFile(std::string(kConfigFileName));
}

// The file that the creation dialogue writes.
inline std::string FreshFile200() { return File200({}, {{0, "3,FidoNet Matrix,C:\\Netmail\\"}}); }

}  // namespace zarvo::testing
