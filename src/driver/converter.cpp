#include "driver/converter.h"

#include "driver/config_file_name.h"
#include "driver/conversions.h"
#include "driver/messages.h"
#include "driver/notes.h"
#include "formats/format_200.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "textio/line_reader.h"

namespace zarvo {
namespace {

using platform::WriteLine;

// What the saved file holds differently from the old one, beyond its layout.
void NoteWhatWasWritten(const ConfigFile& file, const Configuration& config) {
  if (file.notes == nullptr) return;
  Notes& notes = *file.notes;
  if (file.line_ends == LineEnds::kCrOrLf) {
    notes.Add(messages::kUnixLineEnds, file.name + std::string(messages::kUnixLineEndsEnd));
  }
  for (int number = 0; number < kAreaCount; ++number) {
    if (NameHoldsComma(config.Areas[number])) {
      notes.Add(messages::kNameComma,
                std::to_string(number) + std::string(messages::kNameCommaEnd));
    }
  }
}

int Save(const ConfigFile& file, const Configuration& config) {
  if (const IoErrorCode error = SaveFormat200(file, config)) {
    WriteLine(messages::kCantWrite);
    return error;
  }
  NoteWhatWasWritten(file, config);
  return 0;
}

// After a reader: save what it read, or report that it could not open the file.
int SaveAfterReading(IoErrorCode read_error, const ConfigFile& file, const Configuration& config) {
  if (read_error != 0) {
    WriteLine(messages::kCantRead);
    return read_error;
  }
  return Save(file, config);
}

int Dispatch(const ConfigFile& file, Configuration& config, const VersionText& version) {
  const std::string_view text = version.view();
  // A 2.00 file with Unix line ends is not one the board program reads.
  if (text == "2.00" && file.line_ends == LineEnds::kCr) {
    WriteLine(messages::kAlreadyCurrent);
    return 0;
  }
  if (text == "2.00") {
    return SaveAfterReading(ReadCommaFormat(file, config, HasSecondAddress::kYes, version), file,
                            config);
  }
  if (text.starts_with("2.00.04")) {
    return SaveAfterReading(ReadCommaFormat(file, config, HasSecondAddress::kYes, version), file,
                            config);
  }
  if (text.starts_with("2.00.0")) {
    return SaveAfterReading(ReadCommaFormat(file, config, HasSecondAddress::kNo, version), file,
                            config);
  }
  if (text == "1.02") return SaveAfterReading(ReadFormat102(file, config), file, config);
  WriteLine(messages::kUnknownVersion);
  return 0;
}

bool IsYes(int key) { return key == 'Y' || key == 'y'; }

int OfferFreshFile(const ConfigFile& file, Configuration& config) {
  WriteLine(messages::kCantFind);
  WriteLine(messages::kCreateQuestion);
  if (!IsYes(platform::ReadKeyPress())) return 0;
  SeedFreshFile(config);
  return Save(file, config);
}

// The file did not open. Only a name with no entry at all is a missing file: anything
// else there is the operator's file, which a fresh one must not replace.
int HandleUnopenedFile(const ConfigFile& file, Configuration& config, IoErrorCode open_error) {
  platform::FileStatus entry;
  const int lookup_error = platform::CurrentFileSystem().LinkStatus(file.name, &entry);
  if (lookup_error == 0 && !entry.exists) return OfferFreshFile(file, config);
  WriteLine(messages::kCantRead);
  return open_error;
}

}  // namespace

void ShowBanner() {
  WriteLine("");
  WriteLine(messages::kTitle);
  WriteLine(messages::kNotice);
  WriteLine("");
}

int CheckAndConvert(Configuration& config, const RunOptions& options) {
  // One for the whole run, so that all its notes together stop after the same count.
  Notes notes;
  ConfigFile file{.name = FindConfigFileName(),
                  .read_buffer_size = options.read_buffer_size,
                  .notes = &notes,
                  .list_losses = options.verbose || options.dry_run};
  // Read with either line end, the first line shows which one the file uses.
  LineReader reader(options.read_buffer_size, LineEnds::kCrOrLf);
  if (const IoErrorCode error = reader.OpenForReading(file.name)) {
    return HandleUnopenedFile(file, config, error);
  }
  WriteLine(messages::kChecking);
  const VersionText version = reader.ReadLine<VersionText::kCapacity>();
  if (reader.LastLineEnd() == kLf) file.line_ends = LineEnds::kCrOrLf;
  reader.CloseFile();
  const int status = Dispatch(file, config, version);
  notes.Finish();
  return status;
}

int RunConverter(const RunOptions& options) {
  ShowBanner();
  Configuration config;
  LoadDefaults(config);
  const int status = CheckAndConvert(config, options);
  WriteLine("");
  return status;
}

}  // namespace zarvo
