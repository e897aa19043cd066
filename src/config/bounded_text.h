#pragma once

// Text with a fixed capacity of N one-byte characters. Storing a longer text keeps its
// first N characters and drops the rest; bytes are kept exactly as given.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zarvo {

template <std::size_t N>
class BoundedText {
  static_assert(N > 0 && N <= 255, "a bounded text holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  constexpr BoundedText() = default;
  // Implicit, so that a field can be set from a text: `config.BbsName = "Zarvo BBS";`.
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view> BoundedText(
      const Text& text) {  // NOLINT
    Assign(text);
  }

  // Stores the first N characters of `text`.
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    if (length_ > 0) std::memcpy(chars_.data(), text.data(), length_);
  }

  // Lets `fill` write the characters in place: it is given room for N and gives back how
  // many it wrote. Spares a copy where a text is read from a file.
  template <typename Fill>
  void AssignWith(Fill fill) {
    length_ = static_cast<std::uint8_t>(fill(chars_.data()));
  }

  constexpr std::string_view view() const { return {chars_.data(), length_}; }
  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }

  friend constexpr bool operator==(const BoundedText& a, const BoundedText& b) {
    return a.view() == b.view();
  }

 private:
  std::array<char, N> chars_;  // only the first length_ are set: a field is often empty
  std::uint8_t length_ = 0;
};

}  // namespace zarvo
