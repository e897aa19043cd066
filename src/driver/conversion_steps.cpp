#include "driver/conversion_steps.h"

#include <string>

#include "formats/losses.h"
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
Refusal StartNewFile(const RunRecord& run, ReplacementFile& file) {
  if (!run.WritesElsewhere()) {
    return file.CreateForWriting(run.found, run.BackupAsked());
  }
  if (run.WritesToStandardOutput()) {
    file.WriteToStream(run.output.stream);
    return {};
  }
  if (run.output.error != 0) return {SystemFailure(run.output.error), Refused::kOutput};
  return file.CreateElsewhere(run.output.place, run.found);
}

}  // namespace

Failure ReadConfigFile(const RunRecord& run, const Layout& layout, const VersionText& version,
                       Configuration& config) {
  LineReader file(run.fs, run.asked.read_buffer_size, run.line_ends);
  if (Failure failure = file.OpenForReading(run.found)) return failure;
  Say(run, FillMessage(messages::kReadingOld, {{"version", version.view()}}));
  LossList losses(run.ListsLosses() ? run.notes : nullptr, Escaped(ConfigPath(run)), file);
  // A reader that answers false was stopped by a failure, which the close hands back;
  // one that read to the end may still learn there that the file changed meanwhile.
  [[maybe_unused]] const bool read_to_the_end = layout.read(file, config, losses);
  return file.CloseFile();
}

Refusal SaveConfigFile(const RunRecord& run, const Configuration& config) {
  ReplacementFile file(run.fs);
  if (const Refusal refusal = StartNewFile(run, file)) return refusal;
  Say(run, messages::kSaving);
  if (const Refusal refusal = SaveFormat200(file, config)) return refusal;
  Say(run, messages::kDone);
  WarnOfUnkeptAccess(run, file);
  return {};
}

}  // namespace zarvo
