#pragma once

// What a run knows about its configuration file, and the three conversion operations
// that the format sources provide. Each opens, reads or writes and closes the file itself
// and writes its own console lines; a failed open comes back as its code, any later
// failure is fatal.

#include <cstddef>
#include <string>
#include <string_view>

#include "config/bounded_text.h"
#include "config/configuration.h"
#include "platform/file_system.h"
#include "textio/diagnostic_text.h"
#include "textio/io_error.h"
#include "textio/line_reader.h"
#include "textio/replacement_file.h"

namespace zarvo {

class Notes;

inline constexpr std::string_view kConfigFileName = "Zarvo.Cfg";

// The first line of the configuration file, as the version check reads it.
using VersionText = BoundedText<10>;

// The configuration file as the version check found it; every later step of the run
// works on this file.
struct ConfigFile {
  // kConfigFileName, or the name under another case of it that the folder holds (see
  // FindConfigFile): the name the operator knows the file by.
  std::string name{kConfigFileName};
  // The board's directory as the command line gave it, empty when it gave none: the run
  // works inside it, but its diagnostics name files from where the program was started.
  std::string directory;
  // The file itself, open, and the folder it is in; every read and the save go through
  // these, never through the name again.
  platform::FoundFile found;
  // How the file's lines end, told from its first line end.
  LineEnds line_ends = LineEnds::kCr;
  // Whether the save keeps the old file as a backup.
  Backup backup = Backup::kNo;
  // The readers' buffer; tests read with tiny ones, so that every line end and token
  // falls across a buffer edge somewhere.
  std::size_t read_buffer_size = kDefaultReadBufferSize;
  // The run's notes on standard error, shared by every step so that all of them together
  // stop after the same number of lines. None in unit tests and fuzz targets: nothing is
  // printed then.
  Notes* notes = nullptr;
  // Whether the readers list what the 2.00 layout will not keep as it stands (asked for
  // with -v, and in every dry run).
  bool list_losses = false;
};

// The path of the configuration file, by the name the operator knows it by, as a user
// could type it in the directory the program was started in: what every diagnostic
// about the file names (escaped where it leads a line, quoted inside a sentence).
inline std::string ConfigPath(const ConfigFile& file) { return PathIn(file.directory, file.name); }

// The 2.00.04 layout has a second address line after the address; 2.00.0x has none.
enum class HasSecondAddress : bool { kNo, kYes };

// Writes `config` in the 2.00 layout over the configuration file, or as a fresh file
// where there was none. Gives no refusal, or the refusal that left the old file and its
// backup untouched (see ReplacementFile).
Refusal SaveFormat200(const ConfigFile& file, const Configuration& config);

// Reads a 2.00.04 or 2.00.0x file into `config`; `version` only goes into the message.
// Gives 0, or the open's code when the file cannot be opened.
[[nodiscard]] IoErrorCode ReadCommaFormat(const ConfigFile& file, Configuration& config,
                                          HasSecondAddress second, const VersionText& version);

// Reads a 1.02 file into `config`. Gives 0, or the open's code.
[[nodiscard]] IoErrorCode ReadFormat102(const ConfigFile& file, Configuration& config);

}  // namespace zarvo
