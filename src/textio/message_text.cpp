/*
 * Fills message patterns from a list of named fields, into a new string, a fixed buffer or
 * standard error. The string and buffer functions share the same templates and differ only in the
 * text they append to, so a message reads the same either way until a buffer cuts it.
 */
#include "textio/message_text.h"

#include <algorithm>

#include "messages.h"
#include "platform/console.h"

namespace zarvo {
namespace {

// The first of two fields with the same name wins. The pointer leads into the caller's list and is
// good only while that list lives.
const MessageField* FieldNamed(std::string_view name, MessageFields fields) {
  for (const MessageField& field : fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// Fills each placeholder with its field's value, or leaves it as it stands where no
// field names it.
template <typename Text>
auto FieldsFiller(MessageFields fields) {
  // Copying an initializer_list does not copy its elements, so the filler must be used up within
  // the call that was given `fields`.
  return [fields](Text& text, std::string_view name) {
    if (const MessageField* field = FieldNamed(name, fields)) {
      text.append(field->value.view());
    } else {
      text.append("{");
      text.append(name);
      text.append("}");
    }
  };
}

template <typename Text>
void AppendFilled(Text& out, std::string_view pattern, MessageFields fields) {
  AppendFilledBy(out, pattern, FieldsFiller<Text>(fields));
}

template <typename Text>
void AppendDiagnostic(Text& out, std::string_view pattern, MessageFields fields) {
  AppendDiagnosticBy(out, pattern, FieldsFiller<Text>(fields));
}

}  // namespace

void FixedText::append(std::string_view text) {
  // With 8 of 10 bytes used, a text of 5 keeps its first 2; once the buffer is full, further
  // appends add nothing.
  const std::size_t length = std::min(text.size(), buffer_.size() - size_);
  std::copy_n(text.data(), length, buffer_.data() + size_);
  size_ += length;
}

void ErrorLineStream::append(std::string_view text) {
  while (!text.empty()) {
    // Flushes only when more text is waiting: 40 bytes through an empty buffer of 16 go out as two
    // parts of 16, and 8 stay held. The buffer needs at least one byte, or the loop makes no
    // progress.
    if (size_ == buffer_.size()) Flush();
    const std::size_t length = std::min(text.size(), buffer_.size() - size_);
    std::copy_n(text.data(), length, buffer_.data() + size_);
    size_ += length;
    text.remove_prefix(length);
  }
}

void ErrorLineStream::End() {
  append("\n");
  // Writes out what is still held; without End the tail of the line would stay in the buffer.
  Flush();
}

void ErrorLineStream::Flush() {
  platform::WriteErrorPart({buffer_.data(), size_});
  size_ = 0;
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
  // The view points into `buffer`, so it stays good only as long as the caller keeps those bytes.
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
