#include "driver/converter.h"

#include "driver/config_file_name.h"
#include "driver/conversions.h"
#include "driver/messages.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "textio/text_file.h"

namespace zarvo {
namespace {

using platform::WriteLine;

int Save(const Configuration& config) {
  if (const IoErrorCode error = SaveFormat200(config)) {
    WriteLine(messages::kCantWrite);
    return error;
  }
  return 0;
}

// After a reader: save what it read, or report that it could not open the file.
int SaveAfterReading(IoErrorCode read_error, const Configuration& config) {
  if (read_error != 0) {
    WriteLine(messages::kCantRead);
    return read_error;
  }
  return Save(config);
}

int Dispatch(Configuration& config, const VersionText& version) {
  const std::string_view text = version.view();
  if (text == "2.00") {
    WriteLine(messages::kAlreadyCurrent);
    return 0;
  }
  if (text.starts_with("2.00.04")) {
    return SaveAfterReading(ReadCommaFormat(config, HasSecondAddress::kYes, version), config);
  }
  if (text.starts_with("2.00.0")) {
    return SaveAfterReading(ReadCommaFormat(config, HasSecondAddress::kNo, version), config);
  }
  if (text == "1.02") return SaveAfterReading(ReadFormat102(config), config);
  WriteLine(messages::kUnknownVersion);
  return 0;
}

bool IsYes(int key) { return key == 'Y' || key == 'y'; }

int OfferFreshFile(Configuration& config) {
  WriteLine(messages::kCantFind);
  WriteLine(messages::kCreateQuestion);
  if (!IsYes(platform::ReadKeyPress())) return 0;
  SeedFreshFile(config);
  return Save(config);
}

// The file did not open. Only a name with no entry at all is a missing file: anything
// else there is the operator's file, which a fresh one must not replace.
int HandleUnopenedFile(Configuration& config, IoErrorCode open_error) {
  platform::FileStatus entry;
  const int lookup_error = platform::CurrentFileSystem().LinkStatus(ConfigFileName(), &entry);
  if (lookup_error == 0 && !entry.exists) return OfferFreshFile(config);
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

int CheckAndConvert(Configuration& config) {
  ResolveConfigFileName();
  TextFile file;
  if (const IoErrorCode error = file.OpenForReading(ConfigFileName())) {
    return HandleUnopenedFile(config, error);
  }
  WriteLine(messages::kChecking);
  const VersionText version = file.ReadLine<VersionText::kCapacity>();
  file.CloseFile();
  return Dispatch(config, version);
}

int RunConverter() {
  ShowBanner();
  Configuration config;
  LoadDefaults(config);
  const int status = CheckAndConvert(config);
  WriteLine("");
  return status;
}

}  // namespace zarvo
