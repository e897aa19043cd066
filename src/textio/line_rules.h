#pragma once

// The byte rules that every layout shares, each written once: where a line stops, what
// ends the data, and which bytes make up a number token.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace zarvo {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kEndOfData = 26;  // Ctrl-Z: nothing after it is ever read

// A number token is a run of bytes above 32; blanks, tabs, line ends and the other
// control bytes (byte 26 among them) stand between tokens.
constexpr bool IsTokenByte(unsigned char byte) { return byte > 32; }

// Which bytes end a line. Every layout was made for CR LF: a line ends at a CR, an LF
// right after that CR belongs to the line end, and an LF anywhere else is an ordinary
// character. A file that went through a Unix tool ends its lines with a bare LF; it is
// told by its first line end (see LineReader::LastLineEnd) and read with a line ending
// at an LF, at CR LF or at a lone CR.
// (g++ 12 takes kCr for a shadow of the byte above, though a scoped enumerator is named
// only as LineEnds::kCr: a false alarm.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class LineEnds { kCr, kCrOrLf };
#pragma GCC diagnostic pop

// The number of bytes of `data` that come before the end of the data: all of them, or
// those in front of the first byte 26.
inline std::size_t DataLength(std::string_view data) {
  const void* end = data.empty() ? nullptr : std::memchr(data.data(), kEndOfData, data.size());
  return end ? static_cast<std::size_t>(static_cast<const char*>(end) - data.data()) : data.size();
}

// True when `byte` ends a line under `ends`.
constexpr bool EndsLine(char byte, LineEnds ends) {
  return byte == kCr || (byte == kLf && ends == LineEnds::kCrOrLf);
}

// The number of bytes of `data` in front of the first byte that ends a line under
// `ends`, data.size() when there is none. memchr is vectorised by the C library, so a
// long line is passed over at memory speed. The commoner end of a file with Unix line
// ends, its LF, is looked for first, and a CR only in front of it: a file without a CR
// is not searched to the buffer's end for every line. A line end right at the start (the
// rest of a number's line, a blank line) is told without a call.
inline std::size_t LineStop(std::string_view data, LineEnds ends) {
  if (!data.empty() && EndsLine(data.front(), ends)) return 0;
  std::size_t stop = data.size();
  const auto find = [&](char byte) {
    if (const void* found = stop == 0 ? nullptr : std::memchr(data.data(), byte, stop)) {
      stop = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
    }
  };
  if (ends == LineEnds::kCrOrLf) find(kLf);
  find(kCr);
  return stop;
}

}  // namespace zarvo
