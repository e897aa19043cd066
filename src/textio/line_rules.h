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
enum class LineEnds { kCr, kCrOrLf };

// The bytes at which a line stops: its ends, and byte 26, where the data ends and
// nothing is consumed.
constexpr std::string_view LineStops(LineEnds ends) {
  return ends == LineEnds::kCr ? std::string_view("\r\x1a") : std::string_view("\r\x1a\n");
}

// The number of bytes of `data` in front of the first stop byte, data.size() when there
// is none. memchr is vectorised by the C library, so a long line is passed over at
// memory speed; each further stop is looked for only in front of the one found.
inline std::size_t LineStop(std::string_view data, std::string_view stops) {
  std::size_t stop = data.size();
  for (const char byte : stops) {
    if (stop == 0) break;
    if (const void* found = std::memchr(data.data(), byte, stop)) {
      stop = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
    }
  }
  return stop;
}

}  // namespace zarvo
