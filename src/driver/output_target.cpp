#include "driver/output_target.h"

#include <unistd.h>

#include <cerrno>

namespace zarvo {

OutputTarget OpenOutputTarget(platform::FileSystem& fs, const std::optional<std::string>& output,
                              bool output_was_closed) {
  OutputTarget target;
  if (!output) return target;
  if (*output == "-") {
    target.stream = output_was_closed ? -1 : STDOUT_FILENO;
    return target;
  }
  // An empty FILE, as a script's unset variable gives it, must not mean a name here.
  if (output->empty()) {
    target.error = ENOENT;
    return target;
  }
  // The folder keeps its last "/", so that PathIn shows the fresh file's path as the
  // user wrote FILE's.
  const std::size_t slash = output->rfind('/');
  const std::string folder = slash == std::string::npos ? "" : output->substr(0, slash + 1);
  target.place.folder_path = folder;
  target.place.name = output->substr(folder.size());
  if (target.place.name.empty()) {
    target.error = EISDIR;
    return target;
  }
  target.error = fs.OpenFolder(folder.empty() ? "." : folder, &target.place.folder);
  return target;
}

}  // namespace zarvo
