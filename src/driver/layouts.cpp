#include "driver/layouts.h"

#include <iterator>

#include "messages.h"
#include "textio/message_text.h"

namespace zarvo {

std::string LayoutNames() {
  std::string names;
  int left = 0;
  for (const Layout& layout : kLayouts) left += layout.name.empty() ? 0 : 1;
  // The table is in the order of the checks, the newest layout first.
  for (auto layout = std::rbegin(kLayouts); layout != std::rend(kLayouts); ++layout) {
    if (layout->name.empty()) continue;
    --left;
    if (names.empty()) {
      names = layout->name;
    } else {
      names += FillMessage(left == 0 ? messages::kLastLayoutListed : messages::kLayoutListed,
                           {{"name", layout->name}});
    }
  }
  return names;
}

}  // namespace zarvo
