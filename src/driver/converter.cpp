#include "driver/converter.h"

#include <cerrno>
#include <string>

#include "driver/config_file_name.h"
#include "driver/conversions.h"
#include "formats/format_200.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "textio/line_reader.h"
#include "textio/message_text.h"
#include "textio/notes.h"
#include "textio/replacement_file.h"

namespace zarvo {
namespace {

using platform::WriteLine;

// What the saved file holds differently from the old one, beyond its layout.
void NoteWhatWasWritten(const ConfigFile& file, const Configuration& config, bool dry_run) {
  if (file.notes == nullptr) return;
  Notes& notes = *file.notes;
  const std::string path = Escaped(ConfigPath(file));
  if (file.line_ends == LineEnds::kCrOrLf) {
    const std::string_view note = dry_run ? messages::kUnixLineEndsDry : messages::kUnixLineEnds;
    notes.Add(DiagnosticLine(note, {{"path", path}}));
  }
  for (int number = 0; number < kAreaCount; ++number) {
    if (NameHoldsComma(config.Areas[number])) {
      const std::string_view note = dry_run ? messages::kNameCommaDry : messages::kNameComma;
      notes.Add(DiagnosticLine(note, {{"path", path}, {"area", number}}));
    }
  }
}

// "zarvo-convert: PATH: ...", after the line that says what could not be done: `pattern`
// with {path} and {reason} filled.
void SayWhy(const ConfigFile& file, std::string_view pattern, std::string_view reason = {}) {
  WriteDiagnostic(pattern, {{"path", Escaped(ConfigPath(file))}, {"reason", reason}});
}

// The same about another file beside the configuration file, such as its backup.
void SayWhyAbout(const ConfigFile& file, std::string_view name, std::string_view pattern,
                 std::string_view reason = {}) {
  WriteDiagnostic(pattern, {{"path", Escaped(PathBeside(file.found, name))}, {"reason", reason}});
}

std::string OwnerText(const ConfigFile& file) {
  const uid_t owner = file.found.status.owner;
  const std::string user = platform::UserName(owner);
  if (user.empty()) return FillMessage(messages::kOwnerUnnamed, {{"number", owner}});
  return FillMessage(messages::kOwnerNamed, {{"name", Quoted(user)}, {"number", owner}});
}

// True when the file that was read belongs to another user than this process: its
// owner can then be kept only by root (and not by a root whose user namespace does not
// map that owner).
bool OwnedByAnother(const ConfigFile& file) {
  return file.found.file.is_open() &&
         file.found.status.owner != platform::CurrentFileSystem().EffectiveUser();
}

int CannotWrite(const ConfigFile& file, const Refusal& refusal) {
  WriteLine(messages::kCantWrite);
  const IoErrorCode code = refusal.code;
  const bool fresh = !file.found.file.is_open();
  if (refusal.about == Refused::kBackup) {
    SayWhyAbout(file, BackupNameOf(file.found),
                code == kFileChanged ? messages::kChangedMeanwhile : messages::kSystemReason,
                platform::ErrorText(code));
  } else if (refusal.about == Refused::kLabel) {
    SayWhy(file, messages::kLabelNotKept, platform::ErrorText(refusal.error));
  } else if (code == kFileChanged) {
    SayWhy(file, fresh ? messages::kAppearedMeanwhile : messages::kChangedMeanwhile);
  } else if (code == EPERM && OwnedByAnother(file)) {
    WriteDiagnostic(messages::kOwnerNotKept,
                    {{"path", Escaped(ConfigPath(file))}, {"owner", OwnerText(file)}});
  } else {
    SayWhy(file, messages::kSystemReason, platform::ErrorText(code));
  }
  return code;
}

// `changed` says why when the code is kFileChanged: the file was moved while it was
// opened, or it changed while it was read.
int CannotRead(const ConfigFile& file, IoErrorCode code,
               std::string_view changed = messages::kMovedWhileOpened) {
  WriteLine(messages::kCantRead);
  // The folder is open unless it was its listing that failed.
  if (!file.found.folder.is_open()) {
    const std::string folder = Quoted(file.directory.empty() ? "." : file.directory);
    WriteDiagnostic(messages::kCannotList,
                    {{"folder", folder}, {"reason", platform::ErrorText(code)}});
  } else if (code == kFileChanged) {
    SayWhy(file, changed);
  } else if (code == EINVAL) {
    SayWhy(file, messages::kNotARegularFile);
  } else {
    SayWhy(file, messages::kSystemReason, platform::ErrorText(code));
  }
  return code;
}

// Saves `config`, or in a dry run makes the checks a save makes before it writes.
int Save(const ConfigFile& file, const Configuration& config, const RunOptions& options) {
  if (options.dry_run) {
    if (const Refusal refusal = CheckReplacement(file.found, file.backup)) {
      return CannotWrite(file, refusal);
    }
    WriteLine(messages::kNothingWritten);
  } else if (const Refusal refusal = SaveFormat200(file, config)) {
    return CannotWrite(file, refusal);
  }
  NoteWhatWasWritten(file, config, options.dry_run);
  return 0;
}

// After a reader: save what it read, or report that it could not open the file or that
// the file changed while it was read.
int SaveAfterReading(IoErrorCode read_error, const ConfigFile& file, const Configuration& config,
                     const RunOptions& options) {
  if (read_error != 0) return CannotRead(file, read_error, messages::kChangedWhileRead);
  return Save(file, config, options);
}

int Dispatch(const ConfigFile& file, Configuration& config, const VersionText& version,
             const RunOptions& options) {
  const std::string_view text = version.view();
  // A 2.00 file with Unix line ends is not one the board program reads.
  if (text == "2.00" && file.line_ends == LineEnds::kCr) {
    WriteLine(messages::kAlreadyCurrent);
    return 0;
  }
  if (text == "2.00" || text.starts_with("2.00.04")) {
    const IoErrorCode read = ReadCommaFormat(file, config, HasSecondAddress::kYes, version);
    return SaveAfterReading(read, file, config, options);
  }
  if (text.starts_with("2.00.0")) {
    const IoErrorCode read = ReadCommaFormat(file, config, HasSecondAddress::kNo, version);
    return SaveAfterReading(read, file, config, options);
  }
  if (text == "1.02") return SaveAfterReading(ReadFormat102(file, config), file, config, options);
  WriteLine(messages::kUnknownVersion);
  return 0;
}

bool IsYes(int key) { return key == 'Y' || key == 'y'; }

int OfferFreshFile(const ConfigFile& file, Configuration& config, const RunOptions& options) {
  WriteLine(messages::kCantFind);
  if (options.dry_run) {
    WriteLine(messages::kWouldOfferFreshFile);
    return 0;
  }
  WriteLine(messages::kCreateQuestion);
  if (!IsYes(platform::ReadKeyPress())) return 0;
  SeedFreshFile(config);
  return Save(file, config, options);
}

// The file did not open. Only a name with no entry at all is a missing file: anything
// else there is the operator's file, which a fresh one must not replace.
int HandleUnopenedFile(const ConfigFile& file, Configuration& config, IoErrorCode error,
                       const RunOptions& options) {
  if (error == ENOENT) {
    platform::FileStatus entry;
    const int lookup_error =
        platform::CurrentFileSystem().StatusAt(file.found.folder.get(), file.name, &entry);
    if (lookup_error == 0 && !entry.exists) return OfferFreshFile(file, config, options);
  }
  return CannotRead(file, error);
}

// Finds and opens the file, reads its first line and goes on as it says.
int CheckVersionAndConvert(ConfigFile& file, Configuration& config, const RunOptions& options) {
  if (const IoErrorCode error = FindConfigFile(file)) {
    return HandleUnopenedFile(file, config, error, options);
  }
  // Read with either line end, the first line shows which one the file uses.
  LineReader reader(options.read_buffer_size, LineEnds::kCrOrLf);
  if (const IoErrorCode error = reader.OpenForReading(file.found, ConfigPath(file))) {
    return CannotRead(file, error);
  }
  WriteLine(messages::kChecking);
  const VersionText version = reader.ReadLine<VersionText::kCapacity>();
  if (reader.LastLineEnd() == kLf) file.line_ends = LineEnds::kCrOrLf;
  // An empty file read while it was rewritten would pass for one of unknown version.
  if (const IoErrorCode error = reader.CloseFile(ChangeTime::kCompare)) {
    return CannotRead(file, error, messages::kChangedWhileRead);
  }
  return Dispatch(file, config, version, options);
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
  ConfigFile file;
  file.directory = options.directory;
  file.read_buffer_size = options.read_buffer_size;
  file.backup = options.backup ? Backup::kYes : Backup::kNo;
  file.notes = &notes;
  file.list_losses = options.verbose || options.dry_run;
  const int status = CheckVersionAndConvert(file, config, options);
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
