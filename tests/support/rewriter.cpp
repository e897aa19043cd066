// Rewrites a file in place over and over, as a board program that saves its settings
// does, with each of two contents in turn: truncates it, writes the content, and starts
// again, until it is ended. A read meanwhile can find it empty, or part written. The
// file is opened once: a file renamed over its name meanwhile is left alone. Once it is
// open, a line goes to standard output.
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
  const int fd = open(argv[1], O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  WriteAll(STDOUT_FILENO, "open\n", 5);
  for (int turn = 0;; turn = 1 - turn) {
    const std::string& content = contents[turn];
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return 1;
    WriteAll(fd, content.data(), content.size());
  }
}
