#include "textio/fresh_name.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/signals.h"
#include "textio/diagnostic_text.h"

namespace zarvo {

void FreshName::Prepare(std::string_view folder_path, const std::string& name_template) {
  name_.reserve(name_template.size());
  shown_ = Quoted(PathIn(folder_path, name_template));
}

void FreshName::Take(int folder, const std::string& name) {
  folder_ = folder;
  name_.assign(name);  // into the room Prepare made
  // The random letters and digits that replaced the template's "XXXXXX" need no escape,
  // so they take its place in the shown path, before the closing quote.
  constexpr std::size_t kRandom = 6;
  std::copy(name.end() - kRandom, name.end(), shown_.end() - 1 - kRandom);
  slot_ = platform::RegisterFreshFile(folder, name_.c_str(), shown_.c_str());
}

void FreshName::Swapped(const std::string& other, const std::string& pending) {
  swapped_with_ = other;
  platform::SwappedFreshFile(slot_, other.c_str(), pending.c_str());
}

void FreshName::Renamed(const std::string& to, std::string_view to_path,
                        const std::string& pending) {
  name_ = to;
  shown_ = Quoted(to_path);
  platform::RenamedFreshFile(slot_, to.c_str(), shown_.c_str(), pending.c_str());
}

void FreshName::Drop() {
  if (name_.empty()) return;
  platform::SignalBlock block;
  int error = 0;
  if (!swapped_with_.empty()) error = fs_.RenameExchange(folder_, name_, swapped_with_);
  if (error == 0) error = fs_.Remove(folder_, name_);
  if (error != 0 && error != ENOENT) platform::ReportUnremovable(shown_.c_str(), error);
  platform::ForgetFreshFile(slot_);
  name_.clear();
  swapped_with_.clear();
}

void FreshName::Keep() {
  platform::SignalBlock block;
  platform::ForgetFreshFile(slot_);
  // What the swap moved out to this name has been replaced.
  if (!swapped_with_.empty()) {
    const int error = fs_.Remove(folder_, name_);
    if (error != 0 && error != ENOENT) platform::ReportUnremovable(shown_.c_str(), error);
  }
  name_.clear();
  swapped_with_.clear();
}

}  // namespace zarvo
