#include "textio/diagnostic_text.h"

#include <array>
#include <cstddef>

#include "textio/message_text.h"

namespace zarvo {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two to four bytes at the start of `text`,
// or 0: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t MultiByteLength(std::string_view text) {
  const auto at = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  // The bounds of the second byte, which rule out the forms above.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at(i))) return 0;
  }
  return length;
}

// U+0080 to U+009F, written C2 80 to C2 9F.
bool IsC1Control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

bool IsPlainAscii(unsigned char byte) {
  return byte >= 32 && byte < 127 && byte != '\'' && byte != '\\';
}

// One byte written as \xNN.
using EscapedByte = std::array<char, 4>;

// The next piece of `text` as Escaped writes it, taken off the front of `text` (which
// must not be empty): a character as it stands, or one byte written as \xNN into `hex`.
std::string_view TakeEscapedPiece(std::string_view& text, EscapedByte& hex) {
  const auto byte = static_cast<unsigned char>(text[0]);
  const std::size_t length = IsPlainAscii(byte) ? 1 : MultiByteLength(text);
  if (length == 0 || IsC1Control(text.substr(0, length))) {
    hex = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    text.remove_prefix(1);
    return {hex.data(), hex.size()};
  }
  const std::string_view piece = text.substr(0, length);
  text.remove_prefix(length);
  return piece;
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  EscapedByte hex;
  while (!text.empty()) escaped.append(TakeEscapedPiece(text, hex));
  return escaped;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  StringText out(quoted);
  AppendQuoted(out, text);
  return quoted;
}

void AppendQuoted(TextSink& out, std::string_view text) {
  EscapedByte hex;
  out.append("'");
  while (!text.empty()) out.append(TakeEscapedPiece(text, hex));
  out.append("'");
}

std::string PathIn(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  return path.append(name);
}

}  // namespace zarvo
