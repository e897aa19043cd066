// Rewrites a file in place over and over, as a board program that saves its settings
// does, with each of two contents in turn: writes one over the other from the start, in
// two halves, truncates the file to its length, and starts again, until it is ended.
// A read meanwhile can see the start of one and the end of the other.
//   rewriter FILE CONTENT-FILE OTHER-CONTENT-FILE

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

std::string ReadAll(const char* path) {
  std::string content;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  if (fd >= 0) close(fd);
  return content;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  for (ssize_t written; size > 0 && (written = write(fd, data, size)) > 0;) {
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string contents[] = {ReadAll(argv[2]), ReadAll(argv[3])};
  for (int turn = 0;; turn = 1 - turn) {
    const std::string& content = contents[turn];
    const std::size_t half = content.size() / 2;
    const int fd = open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    WriteAll(fd, content.data(), half);
    WriteAll(fd, content.data() + half, content.size() - half);
    if (ftruncate(fd, static_cast<off_t>(content.size())) != 0) return 1;
    close(fd);
  }
}
