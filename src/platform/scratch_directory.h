#pragma once

// For tests: a fresh empty directory that is the current one while the object lives,
// and small helpers to put files there and look at them.

#include <string>
#include <vector>

namespace zarvo::testing {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();  // goes back to the previous directory and removes this one
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void WriteFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& name);
// The names in the current directory, sorted.
std::vector<std::string> ListNames();

}  // namespace zarvo::testing
