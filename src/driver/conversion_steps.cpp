#include "driver/conversion_steps.h"

#include <string>

#include "textio/losses.h"
#include "messages.h"
#include "platform/process.h"
#include "textio/diagnostic_text.h"
#include "textio/line_reader.h"
#include "textio/message_text.h"
#include "textio/replacement_file.h"

namespace zarvo {
namespace {

// Warns of what the new file (and a backup's copy) could not keep of the old file's
// access; the run goes on, since nobody gains access by it.
void WarnOfUnkeptAccess(const RunRecord& run, const ReplacementFile& file) {
  const std::string path = Escaped(SavedPath(run));
  if (!file.Kept().group_kept) {
    const std::string_view words =
        run.WritesElsewhere() ? messages::kGroupBitsNotGiven : messages::kGroupNotKept;
    WriteDiagnostic(words, {{"path", path}});
  }
  const auto warn = [](const std::string& shown, const UnkeptAttribute& attribute) {
    WriteDiagnostic(messages::kAttributeNotKept,
                    {{"path", shown},
                     {"name", Quoted(attribute.name)},
                     {"reason", platform::ErrorText(attribute.error)}});
  };
  for (const UnkeptAttribute& attribute : file.Kept().unkept_attributes) warn(path, attribute);
  const std::string backup = Escaped(PathBeside(run.found, BackupNameOf(run.found)));
  for (const UnkeptAttribute& attribute : file.BackupUnkept()) warn(backup, attribute);
}

// Starts the new file: over the configuration file, or where -o says, the
// configuration file then only read.
Failure StartNewFile(const RunRecord& run, ReplacementFile& file) {
  if (!run.WritesElsewhere()) {
    return file.CreateForWriting(run.found, run.BackupAsked());
  }
  if (run.WritesToStandardOutput()) {
    file.WriteToStream(run.output.stream);
    return {};
  }
  if (run.output.error != 0) return SystemFailure(run.output.error, About::kOutput);
  return file.CreateElsewhere(run.output.place, run.found);
}

}  // namespace

Failure ReadConfigFile(const RunRecord& run, const Layout& layout, const VersionText& version,
                       Configuration& config) {
  LineReader file(run.fs, run.asked.read_buffer_size, run.line_ends);
  if (Failure failure = file.OpenForReading(run.found)) return failure;
  Say(run, FillMessage(messages::kReadingOld, {{"version", version.view()}}));
  LossList losses(run.ListsLosses() ? run.notes : nullptr, Escaped(ConfigPath(run)), file);
  // A failure that stopped the reader, or a change that a reader which read to the end
  // learns of only there, the reading's end hands back.
  layout.read(file, config, losses);
  return file.EndReading();
}

Failure SaveConfigFile(const RunRecord& run, const Configuration& config) {
  ReplacementFile file(run.fs);
  if (Failure failure = StartNewFile(run, file)) return failure;
  Say(run, messages::kSaving);
  if (Failure failure = SaveFormat200(file, config)) return failure;
  Say(run, messages::kDone);
  WarnOfUnkeptAccess(run, file);
  return {};
}

}  // namespace zarvo
