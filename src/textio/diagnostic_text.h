#pragma once

// How a line on standard error shows a name or a token, and which path it gives a file,
// so that a user can read the line safely and paste from it: a name from a folder others
// can write cannot drive the terminal, and a path works from the directory the program
// was started in, though the run itself works in the board's directory.
//
// A name that leads a line ("zarvo-convert: PATH: reason", "zarvo-convert: PATH:7: ...")
// is Escaped; a name or token inside a sentence is Quoted.

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace zarvo {

class TextSink;

// `text` with each byte below 32, byte 127, `'`, `\` and each byte that is not part of
// valid UTF-8 written as \xNN; the C1 controls (U+0080 to U+009F), which some terminals
// obey as the ESC sequences they stand for, have their two bytes written so too. Every
// other character, valid UTF-8, stays as it is.
std::string Escaped(std::string_view text);

// Escaped(text) between single quotes: 'x', and '' for an empty name.
std::string Quoted(std::string_view text);

// Quoted(text) appended to `out`, for code that may not allocate (the out-of-memory
// report).
void AppendQuoted(TextSink& out, std::string_view text);

// The path of `name` in `folder`, as a user types it: `folder` is a path from the
// directory the program was started in, or empty for that directory itself.
std::string PathIn(std::string_view folder, std::string_view name);

// The path of `name` in the folder that `found` is in (a link target's, or the board's
// directory): how diagnostics name the files a save makes beside the file, such as its
// fresh file and its backup.
inline std::string PathBeside(const platform::FoundFile& found, std::string_view name) {
  return PathIn(found.folder_path, name);
}

}  // namespace zarvo
