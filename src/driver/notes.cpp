/*
 * Writes notes to standard error up to a limit; Finish then gives the number held back.
 */
#include "driver/notes.h"

#include <string>

#include "driver/messages.h"
#include "platform/console.h"

namespace zarvo {

void Notes::Add(std::string_view text, std::string_view more) {
  if (++count_ <= kShownNotes) platform::WriteErrorLine(text, more);
}

void Notes::Finish() {
  // At exactly kShownNotes every note was shown, so no line follows.
  if (count_ <= kShownNotes) return;
  const std::string left_out = std::to_string(count_ - kShownNotes);
  platform::WriteErrorLine(messages::kMoreNotes, left_out + std::string(messages::kMoreNotesEnd));
}

}  // namespace zarvo
