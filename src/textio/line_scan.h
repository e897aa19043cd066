#pragma once

// Finds where the current line stops: at its CR, or at a byte 26, which ends the data.
// Most lines are short, so the first bytes are looked at 16 at a time in registers;
// a long line goes on with memchr, at memory speed.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarvo {

inline constexpr char kCr = '\r';
inline constexpr char kEndOfData = 26;  // Ctrl-Z

// LineStop may look at this many bytes past the end of the range it is given.
inline constexpr std::size_t kLineScanPadding = 16;

// Bit i is set when data[i] is a CR or a byte 26, for i below 64.
inline std::uint64_t StopMask64(const char* data) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i end_of_data = _mm_set1_epi8(kEndOfData);
  for (int at = 0; at < 64; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i stops =
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, end_of_data));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(stops))) << at;
  }
#else
  for (int at = 0; at < 64; ++at) {
    if (data[at] == kCr || data[at] == kEndOfData) mask |= std::uint64_t{1} << at;
  }
#endif
  return mask;
}

// The bytes of `data` in front of the first CR or byte 26, found with memchr.
inline std::size_t LineStopLong(const char* data, std::size_t size) {
  const void* cr = std::memchr(data, kCr, size);
  const std::size_t limit =
      cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : size;
  const void* end_of_data = std::memchr(data, kEndOfData, limit);
  return end_of_data ? static_cast<std::size_t>(static_cast<const char*>(end_of_data) - data)
                     : limit;
}

// The number of bytes of data[0, size) in front of the first CR or byte 26 (size when
// there is none). The kLineScanPadding bytes after data + size must be readable.
inline std::size_t LineStop(const char* data, std::size_t size) {
  constexpr std::size_t kShortLine = 64;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i end_of_data = _mm_set1_epi8(kEndOfData);
  for (std::size_t at = 0; at < size && at < kShortLine; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i stops =
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, end_of_data));
    if (const int mask = _mm_movemask_epi8(stops)) {
      const std::size_t stop =
          at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      return stop < size ? stop : size;
    }
  }
#else
  for (std::size_t at = 0; at < size && at < kShortLine; ++at) {
    if (data[at] == kCr || data[at] == kEndOfData) return at;
  }
#endif
  if (size <= kShortLine) return size;
  return kShortLine + LineStopLong(data + kShortLine, size - kShortLine);
}

}  // namespace zarvo
