#include "textio/fresh_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "messages.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "textio/diagnostic_text.h"
#include "textio/message_text.h"

namespace zarvo {

void FreshName::Prepare(std::string_view folder_path, const std::string& name_template) {
  name_.reserve(name_template.size());
  shown_ = Quoted(PathIn(folder_path, name_template));
}

void FreshName::Take(int folder, const std::string& name, const platform::FileStatus& holds) {
  folder_ = folder;
  name_.assign(name);  // into the room Prepare made
  holds_ = holds;
  // The random letters and digits that replaced the template's "XXXXXX" need no escape,
  // so they take its place in the shown path, before the closing quote.
  constexpr std::size_t kRandom = 6;
  std::copy(name.end() - kRandom, name.end(), shown_.end() - 1 - kRandom);
  slot_ = platform::RegisterFreshFile(folder, name_.c_str(), shown_.c_str(), holds.device,
                                      holds.inode);
}

int FreshName::TakeMade(int folder, const std::string& name, int fd) {
  platform::FileStatus made;
  const int error = fs_.StatusOf(fd, &made);
  if (error == 0) {
    Take(folder, name, made);
    return 0;
  }
  platform::FileStatus entry;
  const bool surely_made = fs_.StatusAt(folder, name, &entry) == 0 && entry.exists &&
                           S_ISREG(entry.mode) && entry.size == 0 && entry.links == 1 &&
                           entry.owner == fs_.EffectiveUser();
  Take(folder, name, surely_made ? entry : platform::FileStatus{});
  if (!surely_made) platform::UnseenFreshFile(slot_, error);
  return error;
}

int FreshName::SwapWith(const std::string& other, const std::string& pending) {
  std::string swapped = other;  // made before the swap: after it, nothing may allocate
  platform::SwappedFreshFile(slot_, other.c_str(), pending.c_str());
  const int error = fs_.RenameExchange(folder_, name_, other);
  if (error != 0) {
    platform::SwappedFreshFile(slot_, "", "");
    return error;
  }
  swapped_with_.swap(swapped);
  return 0;
}

int FreshName::MoveTo(const std::string& to, std::string_view to_path,
                      const std::string& pending) {
  std::string name = to;
  std::string shown = Quoted(to_path);
  platform::RenamedFreshFile(slot_, name.c_str(), shown.c_str(), pending.c_str());
  const int error = fs_.RenameNoReplace(folder_, name_, to);
  if (error != 0) {
    platform::RenamedFreshFile(slot_, name_.c_str(), shown_.c_str(), "");
    return error;
  }
  name_.swap(name);
  shown_.swap(shown);
  return 0;
}

void FreshName::WaitOn(const std::string& pending) {
  platform::RenamedFreshFile(slot_, name_.c_str(), shown_.c_str(), pending.c_str());
}

void FreshName::Drop() {
  if (name_.empty()) return;
  platform::UndoFreshFile(slot_);
  name_.clear();
  swapped_with_.clear();
}

// The run holds the board's turn (see board_turn.h): the entry it swapped with still
// holds what it made, and its own name what the swap moved out, which goes now.
void FreshName::Keep() {
  if (name_.empty()) return;
  platform::ForgetFreshFile(slot_);
  if (!swapped_with_.empty()) {
    const int error = fs_.Remove(folder_, name_);
    if (error != 0 && error != ENOENT) {
      WriteDiagnostic(messages::kCannotRemoveOlderBackup,
                      {{"path", shown_}, {"reason", platform::ErrorText(error)}});
    }
  }
  name_.clear();
  swapped_with_.clear();
}

}  // namespace zarvo
