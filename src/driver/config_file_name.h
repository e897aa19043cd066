#pragma once

// Finds the configuration file in the current directory. A board copied from another
// system often holds "ZARVO.CFG", so a name that differs only in ASCII case is taken
// when there is no entry of exactly the right name.

#include <string>
#include <vector>

namespace zarvo {

// Of `names`, the one that ConfigFileName() is to be: kConfigFileName if it is among
// them, else the first in byte order that equals it ignoring ASCII case, else
// kConfigFileName, the name a fresh file gets.
std::string ChooseConfigFileName(const std::vector<std::string>& names);

// Looks at the current directory and fixes ConfigFileName() for the rest of the run.
void ResolveConfigFileName();

}  // namespace zarvo
