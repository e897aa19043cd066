/*
 * Passes notes on as they come up to the cap, so Finish belongs after the last Add.
 */
#include "textio/notes.h"

#include "messages.h"
#include "platform/console.h"
#include "textio/message_text.h"

namespace zarvo {

void Notes::Add(std::string_view line) {
  if (++count_ <= kShownNotes) platform::WriteErrorLine(line);
}

void Notes::Finish() {
  if (count_ <= kShownNotes) return;
  // After 23 notes, the count given is 3.
  WriteDiagnostic(messages::kMoreNotes, {{"count", count_ - kShownNotes}});
}

}  // namespace zarvo
