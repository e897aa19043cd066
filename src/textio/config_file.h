#pragma once

// The one finder of the configuration file: in a folder, which name it has, what is
// there under it, and whether what is opened is the file that was looked at. A run finds
// its file here once; the check that standard output or error is not the file finds it
// the same way. A board copied from another system often holds "ZARVO.CFG", so a name
// that differs only in ASCII case is taken when there is no entry of exactly the right
// name.

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "textio/io_error.h"

namespace zarvo {

inline constexpr std::string_view kConfigFileName = "Zarvo.Cfg";

// True when the folder entry `candidate` is a better name for the configuration file
// than `best` (empty: none yet): kConfigFileName itself beats every other, and of the
// names that equal it ignoring ASCII case the first in byte order wins.
bool IsBetterConfigFileName(std::string_view candidate, std::string_view best);

// The folder and the name of the absolute path `path` ("/srv/bbs/Zarvo.Cfg" gives
// "/srv/bbs" and "Zarvo.Cfg"; "/Zarvo.Cfg" gives "/" and "Zarvo.Cfg").
void SplitPath(std::string_view path, std::string* folder, std::string* name);

// Opens `name` in the folder `directory` (a path from the current folder; empty: the
// current folder) through `fs`, as a run opens its file: a link is followed to the folder
// of its target; only a regular file is opened, its type looked at first (a directory
// gives kIsADirectory, a FIFO, device or socket kNotRegularFile, unopened); and what is
// opened must be the file that was looked at, as it was (else kMovedWhileOpened, as when
// the name moved while it was followed). Gives no failure or what failed; on a failure
// `found` names `name` in `directory`, and its status says what the entry is (kNoFile
// with no entry at all: no file is there). `found->folder_path` is `directory`, or the
// target's folder where a link led elsewhere.
Failure FindFile(platform::FileSystem& fs, const std::string& name, platform::FoundFile* found,
                 const std::string& directory = "");

// Finds the configuration file in `directory` (as FindFile takes it): its name into
// `*name` (kConfigFileName when that entry exists, else the best of the folder's names,
// read one at a time, see IsBetterConfigFileName, else kConfigFileName, the name a fresh
// file gets), the file found
// and opened as FindFile does into `*found`. Gives no failure, or FindFile's: kNoFile
// when no file of that name is there (`found` then says where a fresh one goes), the
// system's about the folder (About::kFolder) when the folder cannot be opened or read,
// or kMovedWhileOpened when the file moved while it was being opened.
Failure FindConfigFile(platform::FileSystem& fs, const std::string& directory, std::string* name,
                       platform::FoundFile* found);

}  // namespace zarvo
