#pragma once

// Finds the configuration file in the current folder and opens it, once for the whole
// run. A board copied from another system often holds "ZARVO.CFG", so a name that
// differs only in ASCII case is taken when there is no entry of exactly the right name.

#include <string_view>

#include "driver/conversions.h"

namespace zarvo {

// True when the folder entry `candidate` is a better name for the configuration file
// than `best` (empty: none yet): kConfigFileName itself beats every other, and of the
// names that equal it ignoring ASCII case the first in byte order wins.
bool IsBetterConfigFileName(std::string_view candidate, std::string_view best);

// Finds the file (see IsBetterConfigFileName; the folder is read one name at a time),
// opens it through `run.fs`, and fills `run.name` and `run.found` (its folder_path from
// the directory asked for unless a link led to another folder). Gives 0, or the errno value: ENOENT
// when no file of that name is there (`run.found` then says where a fresh one goes),
// the listing's when the folder cannot be read, or kFileChanged when the file moved
// while it was being opened.
[[nodiscard]] IoErrorCode FindConfigFile(RunRecord& run);

}  // namespace zarvo
