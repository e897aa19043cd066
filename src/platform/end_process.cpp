// Alone in its file: a program that must not end here (a fuzz target) links its own
// EndProcess, and the linker then never takes this one from the library.

#include <unistd.h>

#include "platform/signals.h"

namespace zarvo::platform {

void EndProcess(int status) { _exit(status); }

}  // namespace zarvo::platform
