#pragma once

// The closing line after several directories: how many directories' runs ended each way,
// and the names of those the operator must look at again (left as they are, failed), so
// that a board that did not convert shows after a long run.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo {

// How a directory's run ended, in the order the closing line counts them.
enum class RunEnding : unsigned char {
  kConverted,   // a new file written in the 2.00 layout (a dry run: one would be)
  kCreated,     // a fresh file made (a dry run: one would be offered)
  kNotCreated,  // the question of a missing file answered no
  kCurrent,     // already in the 2.00 layout
  kLeftAsItIs,  // a version this program does not convert
  kFailed,      // a run whose status is not 0, or a directory that cannot be entered
};

inline constexpr std::size_t kRunEndings = 6;

// Whether the words are a run's or a dry run's ("converted" or "to convert").
enum class Writes : bool { kNo, kYes };

// The runs counted so far; the names it keeps are views of the caller's, which must
// outlive it. It keeps the first few names of each ending and counts the rest, so its
// size does not grow with the number of directories.
class RunTally {
 public:
  static constexpr std::size_t kNamesShown = 10;

  void Count(std::string_view directory, RunEnding ending);

  // "N directories: " and the counts that are not 0, each with its words, joined by ", ";
  // after those of the lists, their names, quoted, in parentheses.
  std::string ClosingLine(Writes writes) const;

 private:
  // The names of the first directories whose runs ended as RunEnding `index`, quoted
  // and joined, and how many more there are.
  std::string Listed(std::size_t index) const;

  std::size_t total_ = 0;
  std::array<std::size_t, kRunEndings> counts_{};
  std::array<std::array<std::string_view, kNamesShown>, kRunEndings> names_{};
};

}  // namespace zarvo
