#pragma once

// For the format tests and the fuzz targets: whole files in the 2.00 layout, written out
// independently of the saver, so that a test states the exact bytes it expects, and a
// reader's file read and saved again, handed to the reader and the saver as the driver
// hands them.

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "config/configuration.h"
#include "driver/conversions.h"
#include "driver/run_record.h"
#include "support/scratch_folder.h"
#include "textio/line_reader.h"
#include "textio/losses.h"
#include "textio/replacement_file.h"

namespace zarvo::testing {

// Reads the Zarvo.Cfg of the current folder, found and opened as a run finds it through
// `fs`, with `read` (a reader of conversions.h, or one of its calls) into `config`, as the
// driver hands it the file: with lines ended as `ends` says, a buffer of `buffer_size`
// bytes and a loss list that lists nothing. Gives the find's or the open's failure, or the
// close's.
template <typename Read>
Failure ReadConfigFile(Read read, Configuration& config, LineEnds ends = LineEnds::kCr,
                       std::size_t buffer_size = kDefaultReadBufferSize,
                       platform::FileSystem& fs = platform::PosixFileSystem()) {
  platform::FoundFile found;
  if (Failure failure = FindFile(fs, std::string(kConfigFileName), &found)) return failure;
  LineReader file(fs, buffer_size, ends);
  if (Failure failure = file.OpenForReading(found)) return failure;
  LossList losses;
  read(file, config, losses);
  return file.EndReading();
}

// Saves `config` over the Zarvo.Cfg of the current folder, or as a fresh one where there
// is none, through `fs`; gives the save's failure.
inline Failure SaveConfigFile(const Configuration& config,
                              platform::FileSystem& fs = platform::PosixFileSystem()) {
  platform::FoundFile found;
  Failure failure = FindFile(fs, std::string(kConfigFileName), &found);
  if (failure && !failure.Is(FailureKind::kNoFile)) return failure;
  ReplacementFile file(fs);
  if (Failure not_started = file.CreateForWriting(found)) return not_started;
  return SaveFormat200(file, config);
}

// The run record of the configuration file in the current folder, found and opened as a
// run finds it through `fs` (or, with no file there, saying where a fresh one goes), for
// the driver's tests.
inline RunRecord FoundConfigFile(platform::FileSystem& fs, Request request = {},
                                 LineEnds ends = LineEnds::kCr) {
  RunRecord run(fs, std::move(request));
  run.line_ends = ends;
  [[maybe_unused]] const Failure failure = FindFileOfRun(run);
  return run;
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

// Makes `file` the Zarvo.Cfg of the current folder, reads it with `read` (see
// ReadConfigFile) and saves what was read; gives the saved file, or a line that says
// which step failed.
template <typename Read>
std::string Convert(const std::string& file, Read read) {
  WriteFile(std::string(kConfigFileName), file);
  Configuration config;
  LoadDefaults(config);
  if (const Failure failure = ReadConfigFile(read, config)) {
    return "the reader failed with " + std::to_string(ExitCodeOf(failure));
  }
  if (const Failure failure = SaveConfigFile(config)) {
    return "the save failed with " + std::to_string(ExitCodeOf(failure));
  }
  return ReadFile(std::string(kConfigFileName));
}

// The file that the creation dialogue writes.
inline std::string FreshFile200() { return File200({}, {{0, "3,FidoNet Matrix,C:\\Netmail\\"}}); }

// The configuration that the creation dialogue saves, as FreshFile200 shows it.
inline Configuration FreshConfiguration() {
  Configuration config;
  LoadDefaults(config);
  SeedFreshFile(config);
  return config;
}

// An old file that a save replaces; its content does not matter to the save.
inline const std::string kOldContent = "1.02\r\nthe operator's file\r\n";

}  // namespace zarvo::testing
