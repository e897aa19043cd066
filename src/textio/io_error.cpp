/*
 * Turns a failure into what a run gives out: a numeric code, a reason in words and a fixed-width
 * error line. The comparison with an int and the last resort of ReasonOf both go through
 * ExitCodeOf, so they follow its table. RuntimeErrorLine takes a code and a site, not a Failure,
 * and formats them in local arrays.
 */
#include "textio/io_error.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include "messages.h"
#include "platform/process.h"
#include "textio/message_text.h"

namespace zarvo {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// `value` in N places of base `base`, with leading zeros.
template <std::size_t N>
std::array<char, N> Places(std::uint32_t value, std::uint32_t base) {
  std::array<char, N> digits;
  // Fills from the last place back, so a value too large loses its high digits: Places<3>(75, 10)
  // sets 5, 7, 0 and gives "075".
  for (std::size_t i = N; i-- > 0; value /= base) digits[i] = kHexDigits[value % base];
  return digits;
}

// The view points into `digits`, which must outlive it.
std::string_view View(const auto& digits) { return {digits.data(), digits.size()}; }

}  // namespace

int ExitCodeOf(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kNone:
      return 0;
    case FailureKind::kSystem:
      return failure.error;
    case FailureKind::kNoFile:
      return ENOENT;
    case FailureKind::kMovedWhileOpened:
    case FailureKind::kChangedWhileRead:
    case FailureKind::kChangedMeanwhile:
    case FailureKind::kAppeared:
    case FailureKind::kBoardTaken:
      return kFileChanged;
    case FailureKind::kShortWrite:
      return kDiskFull;
    case FailureKind::kMalformedNumber:
      return kMalformedNumber;
    case FailureKind::kNotRegularFile:
      return EINVAL;
    case FailureKind::kIsADirectory:
      return EISDIR;
    case FailureKind::kMountPoint:
      return EBUSY;
    case FailureKind::kNameTaken:
      return EEXIST;
    case FailureKind::kOwnerNotKept:
    case FailureKind::kLabelNotKept:
    case FailureKind::kNotOurs:
    case FailureKind::kAppendOnlyOrImmutable:
      return EPERM;
  }
  // Reached only by a value that is no enumerator, as each one returns above.
  return failure.error;
}

bool operator==(const Failure& failure, int code) { return ExitCodeOf(failure) == code; }

std::string_view ReasonOf(const Failure& failure) {
  // Tested before the kind: a short write with ENOSPC gives that errno's text, though its code
  // stays 101.
  if (failure.error != 0) return platform::ErrorText(failure.error);
  if (failure.Is(FailureKind::kShortWrite)) return messages::kDiskIsFull;
  return platform::ErrorText(ExitCodeOf(failure));
}

std::string_view RuntimeErrorLine(ReportLine& line, int code, IoSite site) {
  const auto location = static_cast<std::uint32_t>(site);
  const auto number = Places<3>(static_cast<std::uint32_t>(code) % 1000, 10);
  // Site 0x0002'000B splits into "0002" and "000B".
  const auto unit = Places<4>(location >> 16, 16);
  const auto operation = Places<4>(location & 0xFFFF, 16);
  return FillMessageInto(
      line, messages::kRuntimeError,
      {{"code", View(number)}, {"unit", View(unit)}, {"operation", View(operation)}});
}

}  // namespace zarvo
