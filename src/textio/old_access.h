#pragma once

// Gives a new file the access that guarded the old one: its owner, group, permission
// bits, access ACL and extended attributes, as `cp -a` would, so that a replacement opens
// the file to nobody new. Shared by the new configuration file and a backup's copy.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "textio/io_error.h"

namespace zarvo {

// What becomes of an extended attribute of the old file in the new one.
enum class AttributeRule {
  kCopy,          // copied; one that cannot be set is warned about
  kCopyOrRefuse,  // copied, or nothing is replaced: the SELinux label decides who may read
  kSkip,          // not copied: it describes the old bytes, or is copied otherwise (the ACL)
};
AttributeRule RuleForAttribute(std::string_view name);

// The names in a list of extended attributes as FileSystem::ListAttributes gives it, each
// ended by a NUL byte; they point into `names`.
std::vector<std::string_view> AttributeNames(std::string_view names);

// Sets `*has` to whether the open file `fd` has an access ACL; gives the system's failure
// when its list of attributes cannot be read.
Failure HasAccessAcl(platform::FileSystem& fs, int fd, bool* has);

// An extended attribute that the new file could not be given, and why.
struct UnkeptAttribute {
  std::string name;
  int error = 0;
};

// What GiveOldAccess kept, beyond what it must.
struct KeptAccess {
  // False when the old file's group could not be kept: the new file then has no group
  // permission bits, since the old group's bits, or an ACL's mask, would open it to
  // whatever group it has now.
  bool group_kept = true;
  std::vector<UnkeptAttribute> unkept_attributes;
};

// Gives the open file `fd` the access of the file that `old` found, through `fs`. An owner
// that cannot be kept gives kOwnerNotKept, a SELinux label that cannot be kept
// kLabelNotKept, each with the system's errno value; any other failure is the system's,
// at its site, and ends the run; no failure when all was given.
Failure GiveOldAccess(platform::FileSystem& fs, const platform::FoundFile& old, int fd,
                      KeptAccess* kept);

}  // namespace zarvo
