#pragma once

// The read buffer sizes that every reading test and fuzz target runs with: the tiny
// ones put every line end, CR LF pair and token across a buffer's edge somewhere; the
// default is what a run uses.

#include <cstddef>

#include "textio/line_reader.h"

namespace zarvo::testing {

inline constexpr std::size_t kBufferSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 61, 4096,
                                               kDefaultReadBufferSize};

}  // namespace zarvo::testing
