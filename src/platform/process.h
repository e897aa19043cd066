#pragma once

// What the process needs from the system before and around a run: standard descriptors
// that are open, the folders to work in, and the system's text for an error number.
// Signals and the clean-up on the way out are in platform/signals.h.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace zarvo::platform {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed. Otherwise the file
// opened next would get that number, and console lines would be written into it. Sets
// `*output_was_closed` when standard output was one of them: /dev/null stands there for
// reading only, so that every console line written there fails as on a closed
// descriptor (EBADF), and a run told to write its new file there must not take /dev/null
// for it. Gives 0, or the errno value of a stream that could not be opened (EBADF when
// /dev/null got another number): the run is not safe then.
[[nodiscard]] int OpenStandardStreams(bool* output_was_closed);

// The process's file mode creation mask (umask).
mode_t FileCreationMask();

// Makes `directory` the current one; gives 0 or the errno value.
int ChangeDirectory(const std::string& directory);

// Opens the current directory to come back to, as `*fd` (O_PATH, so that one this
// process may search but not read, mode 0311, opens too); gives 0 or the errno value.
int OpenCurrentDirectory(int* fd);
// Makes the directory that `fd` holds the current one again; gives 0 or the errno value.
int ReturnToDirectory(int fd);

// The system's text for an errno value, such as "No such file or directory".
std::string_view ErrorText(int error);

// The login name of `user`, or "" when it has none.
std::string UserName(uid_t user);

}  // namespace zarvo::platform
