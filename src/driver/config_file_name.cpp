#include "driver/config_file_name.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/file_system.h"

namespace zarvo {
namespace {

char FoldAsciiCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

// The file's name in the current folder: kConfigFileName when that entry exists, else
// the best of the folder's names, else kConfigFileName, the name a fresh file gets.
int FindConfigFileName(platform::FileSystem& fs, std::string* name) {
  *name = kConfigFileName;
  platform::FileStatus exact;
  if (const int error = fs.StatusAt(AT_FDCWD, *name, &exact)) return error;
  if (exact.exists) return 0;
  std::string best;
  const int error = fs.VisitNames([&best](std::string_view candidate) {
    if (IsBetterConfigFileName(candidate, best)) best = candidate;
  });
  if (!best.empty()) *name = best;
  return error;
}

}  // namespace

bool IsBetterConfigFileName(std::string_view candidate, std::string_view best) {
  if (best == kConfigFileName) return false;
  if (candidate == kConfigFileName) return true;
  return EqualsIgnoringAsciiCase(candidate, kConfigFileName) && (best.empty() || candidate < best);
}

IoErrorCode FindConfigFile(RunRecord& run) {
  if (const int error = FindConfigFileName(run.fs, &run.name)) {
    return static_cast<IoErrorCode>(error);
  }
  const int error = run.fs.FindFile(run.name, &run.found);
  // The file is in the board's directory unless a link led elsewhere.
  if (run.found.folder_path.empty()) run.found.folder_path = run.asked.directory.value_or("");
  return error == EAGAIN ? kFileChanged : static_cast<IoErrorCode>(error);
}

}  // namespace zarvo
