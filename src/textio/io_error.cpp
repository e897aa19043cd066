#include "textio/io_error.h"

#include <cerrno>
#include <string_view>

#include "platform/console.h"
#include "platform/signals.h"

namespace zarvo {
namespace {

// The report's first words; "NNN at XXXX:XXXX." follows.
constexpr std::string_view kRuntimeError = "Runtime error ";

void PutHex(char* out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
}

}  // namespace

IoErrorCode CodeForErrno(IoSite site, int error) {
  const bool disk_full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  return site == IoSite::kWrite && disk_full ? kDiskFull : static_cast<IoErrorCode>(error);
}

void FatalIoError(IoErrorCode code, IoSite site) {
  // "NNN at XXXX:XXXX."
  char detail[] = "000 at 0000:0000.";
  detail[0] = static_cast<char>('0' + code / 100 % 10);
  detail[1] = static_cast<char>('0' + code / 10 % 10);
  detail[2] = static_cast<char>('0' + code % 10);
  const auto location = static_cast<std::uint32_t>(site);
  PutHex(detail + 7, location >> 16);
  PutHex(detail + 12, location & 0xFFFF);
  platform::WriteErrorLine(kRuntimeError, detail);
  platform::ExitAfterCleanup(code);
}

}  // namespace zarvo
