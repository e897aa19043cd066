// Loaded with LD_PRELOAD into the program under test: every allocation from the Nth on
// fails, N from ZARVO_FAIL_ALLOCATION_FROM (none fails without it). With
// ZARVO_COUNT_ALLOCATIONS naming a file, the number of allocations the run made is
// written there when it ends normally, so that a test knows every N there is to try.
// Only allocations after the program's own start are counted: the dynamic loader's and
// the C library's are no part of the run.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

bool armed = false;
long fail_from = 0;  // 0: never
long count = 0;

// True when this allocation is to fail.
bool Fails() {
  if (!armed) return false;
  ++count;
  return fail_from > 0 && count >= fail_from;
}

[[gnu::constructor]] void Arm() {
  if (const char* from = getenv("ZARVO_FAIL_ALLOCATION_FROM")) fail_from = atol(from);
  armed = true;
}

[[gnu::destructor]] void Report() {
  const char* path = getenv("ZARVO_COUNT_ALLOCATIONS");
  if (path == nullptr) return;
  char text[32];
  const int length = snprintf(text, sizeof text, "%ld\n", count);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, text, static_cast<std::size_t>(length));
  close(fd);
}

void* Failed() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Fails() ? Failed() : __libc_malloc(size); }
void* calloc(std::size_t number, std::size_t size) {
  return Fails() ? Failed() : __libc_calloc(number, size);
}
void* realloc(void* old, std::size_t size) {
  return Fails() ? Failed() : __libc_realloc(old, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  return Fails() ? Failed() : __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Fails() ? Failed() : __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (Fails()) return ENOMEM;
  void* memory = __libc_memalign(alignment, size);
  if (memory == nullptr) return ENOMEM;
  *out = memory;
  return 0;
}

}  // extern "C"
