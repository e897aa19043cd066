#pragma once

// Fills the placeholders of a console message (see messages.h), and makes a whole line for
// standard error from it: "zarvo-convert: " and the filled words. Every diagnostic line
// is made here, so the lead is written once and each message stays one constant a reader
// sees whole.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "messages.h"

namespace zarvo {

// A value for a placeholder: a text, which must outlive the call, or a number, written
// in decimal.
class MessageValue {
 public:
  MessageValue(std::string_view text) : text_(text) {}
  MessageValue(const std::string& text) : text_(text) {}
  MessageValue(const char* text) : text_(text) {}
  template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
  MessageValue(Number number) : digits_length_(Digits(number)) {}

  // Made anew on each call: a copy's digits are its own.
  std::string_view view() const {
    return digits_length_ == 0 ? text_ : std::string_view(digits_, digits_length_);
  }

 private:
  template <typename Number>
  std::size_t Digits(Number number) {
    return static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, number).ptr -
                                    digits_);
  }

  std::string_view text_;
  char digits_[24] = {};
  std::size_t digits_length_ = 0;
};

// The value for the placeholder {name}.
struct MessageField {
  std::string_view name;
  MessageValue value;
};

using MessageFields = std::initializer_list<MessageField>;

// Where text is appended, for the code that may not allocate (the out-of-memory report).
class TextSink {
 public:
  virtual void append(std::string_view text) = 0;

 protected:
  ~TextSink() = default;
};

// A buffer that keeps what fits of the text appended to it.
class FixedText final : public TextSink {
 public:
  explicit FixedText(std::span<char> buffer) : buffer_(buffer) {}
  void append(std::string_view text) override;
  std::string_view view() const { return {buffer_.data(), size_}; }

 private:
  std::span<char> buffer_;
  std::size_t size_ = 0;
};

// A std::string that text is appended to.
class StringText final : public TextSink {
 public:
  explicit StringText(std::string& text) : text_(text) {}
  void append(std::string_view text) override { text_.append(text); }

 private:
  std::string& text_;
};

// A line on standard error written out as it is made, through `buffer`: for a line that
// may be longer than any buffer held for it. End writes its line end.
class ErrorLineStream final : public TextSink {
 public:
  explicit ErrorLineStream(std::span<char> buffer) : buffer_(buffer) {}
  void append(std::string_view text) override;
  void End();

 private:
  void Flush();

  std::span<char> buffer_;
  std::size_t size_ = 0;
};

// Appends `pattern` to `out`, a std::string or a TextSink, each placeholder {name} written
// by `fill(out, name)`: the one filler of every message.
template <typename Text, typename Fill>
void AppendFilledBy(Text& out, std::string_view pattern, Fill fill) {
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    const std::size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(0, open));
    fill(out, pattern.substr(open + 1, close - open - 1));
    pattern.remove_prefix(close + 1);
  }
  out.append(pattern);
}

// kLead, then `pattern` filled as AppendFilledBy fills it: the one writer of the lead.
template <typename Text, typename Fill>
void AppendDiagnosticBy(Text& out, std::string_view pattern, Fill fill) {
  out.append(messages::kLead);
  AppendFilledBy(out, pattern, fill);
}

// `pattern` with each {name} replaced by the value of the field of that name. A
// placeholder that no field names is left as it stands, so a slip shows in the line.
std::string FillMessage(std::string_view pattern, MessageFields fields = {});

// kLead, then FillMessage(pattern, fields): a whole line for standard error, without
// its line end.
std::string DiagnosticLine(std::string_view pattern, MessageFields fields = {});

// The same two into `buffer`, for code that may not allocate (the out-of-memory report):
// each gives the part of `buffer` filled, cut to its size.
std::string_view FillMessageInto(std::span<char> buffer, std::string_view pattern,
                                 MessageFields fields = {});
std::string_view DiagnosticLineInto(std::span<char> buffer, std::string_view pattern,
                                    MessageFields fields = {});

// Writes DiagnosticLine(pattern, fields) to standard error.
void WriteDiagnostic(std::string_view pattern, MessageFields fields = {});

}  // namespace zarvo
