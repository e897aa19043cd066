#pragma once

// Finds the configuration file in the current directory. A board copied from another
// system often holds "ZARVO.CFG", so a name that differs only in ASCII case is taken
// when there is no entry of exactly the right name.

#include <string>
#include <vector>

namespace zarvo {

// Of `names`, the configuration file's: kConfigFileName if it is among them, else the
// first in byte order that equals it ignoring ASCII case, else kConfigFileName, the name
// a fresh file gets.
std::string ChooseConfigFileName(const std::vector<std::string>& names);

// The configuration file's name in the current directory, as ChooseConfigFileName picks it.
std::string FindConfigFileName();

}  // namespace zarvo
