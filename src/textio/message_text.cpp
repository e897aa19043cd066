#include "textio/message_text.h"

#include <algorithm>

#include "messages.h"
#include "platform/console.h"

namespace zarvo {
namespace {

const MessageField* FieldNamed(std::string_view name, MessageFields fields) {
  for (const MessageField& field : fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// Appends `pattern` to `out`, a std::string or a FixedText, each placeholder filled: the
// one filler of every message.
template <typename Text>
void AppendFilled(Text& out, std::string_view pattern, MessageFields fields) {
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    const std::size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    out.append(pattern.substr(0, open));
    if (const MessageField* field = FieldNamed(name, fields)) {
      out.append(field->value.view());
    } else {
      out.append(pattern.substr(open, close - open + 1));
    }
    pattern.remove_prefix(close + 1);
  }
  out.append(pattern);
}

// The one writer of the lead.
template <typename Text>
void AppendDiagnostic(Text& out, std::string_view pattern, MessageFields fields) {
  out.append(messages::kLead);
  AppendFilled(out, pattern, fields);
}

}  // namespace

void FixedText::append(std::string_view text) {
  const std::size_t length = std::min(text.size(), buffer_.size() - size_);
  std::copy_n(text.data(), length, buffer_.data() + size_);
  size_ += length;
}

std::string FillMessage(std::string_view pattern, MessageFields fields) {
  std::string text;
  AppendFilled(text, pattern, fields);
  return text;
}

std::string DiagnosticLine(std::string_view pattern, MessageFields fields) {
  std::string line;
  AppendDiagnostic(line, pattern, fields);
  return line;
}

std::string_view FillMessageInto(std::span<char> buffer, std::string_view pattern,
                                 MessageFields fields) {
  FixedText text(buffer);
  AppendFilled(text, pattern, fields);
  return text.view();
}

std::string_view DiagnosticLineInto(std::span<char> buffer, std::string_view pattern,
                                    MessageFields fields) {
  FixedText line(buffer);
  AppendDiagnostic(line, pattern, fields);
  return line.view();
}

void WriteDiagnostic(std::string_view pattern, MessageFields fields) {
  platform::WriteErrorLine(DiagnosticLine(pattern, fields));
}

}  // namespace zarvo
