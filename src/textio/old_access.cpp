#include "textio/old_access.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

namespace zarvo {
namespace {

Failure KeepOwnerAndGroup(platform::FileSystem& fs, const platform::FileStatus& was, int fd,
                                KeptAccess* kept) {
  platform::FileStatus now;
  if (const int error = fs.StatusOf(fd, &now)) return FatalFailure(error, IoSite::kChangeOwner);
  if (now.owner != was.owner) {
    const int error = fs.ChangeOwner(fd, was.owner, was.group);
    // EINVAL: an owner that a user namespace does not map.
    if (error == EPERM || error == EINVAL) {
      return {.kind = FailureKind::kOwnerNotKept, .error = error};
    }
    if (error != 0) return FatalFailure(error, IoSite::kChangeOwner);
  } else if (now.group != was.group) {
    // Anyone may give a file a group they belong to, and only that.
    const int error = fs.ChangeOwner(fd, static_cast<uid_t>(-1), was.group);
    if (error == EPERM) kept->group_kept = false;
    if (error != 0 && error != EPERM) return FatalFailure(error, IoSite::kChangeOwner);
  }
  return {};
}

// `names`: the old file's, as ListAttributes gives them.
Failure KeepAttributes(platform::FileSystem& fs, int old_file, const std::string& names, int fd,
                       KeptAccess* kept) {
  for (const std::string_view listed : AttributeNames(names)) {
    const std::string name(listed);
    const AttributeRule rule = RuleForAttribute(name);
    if (rule == AttributeRule::kSkip) continue;
    const int error = fs.CopyAttribute(old_file, fd, name);
    // Gone since the list was made: nothing to keep.
    if (error == 0 || error == ENODATA) continue;
    if (rule == AttributeRule::kCopyOrRefuse) {
      return {.kind = FailureKind::kLabelNotKept, .error = error};
    }
    kept->unkept_attributes.push_back({name, error});
  }
  return {};
}

}  // namespace

std::vector<std::string_view> AttributeNames(std::string_view names) {
  std::vector<std::string_view> each;
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find('\0', start), names.size());
    each.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  return each;
}

namespace {

bool ListsAccessAcl(std::string_view names) {
  const std::vector<std::string_view> each = AttributeNames(names);
  return std::find(each.begin(), each.end(), platform::kAccessAclAttribute) != each.end();
}

}  // namespace

Failure HasAccessAcl(platform::FileSystem& fs, int fd, bool* has) {
  std::string names;
  const int error = fs.ListAttributes(fd, &names);
  if (error != 0 && error != ENOTSUP) return SystemFailure(error);
  *has = ListsAccessAcl(names);
  return {};
}

AttributeRule RuleForAttribute(std::string_view name) {
  // The access ACL has a copy of its own, which knows when to drop it.
  if (name.starts_with("system.")) return AttributeRule::kSkip;
  // A measurement, a signature over it, and the file capabilities granted to those very
  // bytes: none of them holds for the new content.
  if (name == "security.ima" || name == "security.evm" || name == "security.capability") {
    return AttributeRule::kSkip;
  }
  if (name == "security.selinux") return AttributeRule::kCopyOrRefuse;
  return AttributeRule::kCopy;
}

Failure GiveOldAccess(platform::FileSystem& fs, const platform::FoundFile& old, int fd,
                      KeptAccess* kept) {
  const platform::FileStatus& was = old.status;
  if (const Failure failure = KeepOwnerAndGroup(fs, was, fd, kept); failure) {
    return failure;
  }
  // One list of the old file's attributes tells of its ACL and names those to copy;
  // where the file system lists none, the ACL is asked for all the same.
  std::string names;
  const int list_error = fs.ListAttributes(old.file.get(), &names);
  if (list_error != 0 && list_error != ENOTSUP) {
    return FatalFailure(list_error, IoSite::kCopyAttribute);
  }
  const bool acl = list_error == ENOTSUP || ListsAccessAcl(names);
  // The ACL before the bits: the bits set an inherited ACL's mask, which would open the
  // file to the users that ACL names until it is gone.
  const int acl_source = kept->group_kept && acl ? old.file.get() : -1;
  if (const int error = fs.CopyAccessAcl(acl_source, fd)) {
    return FatalFailure(error, IoSite::kCopyAccessAcl);
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  const mode_t mode = was.mode & (kept->group_kept ? 07777 : 07707);
  if (const int error = fs.ChangeMode(fd, mode)) return FatalFailure(error, IoSite::kChangeMode);
  return KeepAttributes(fs, old.file.get(), names, fd, kept);
}

}  // namespace zarvo
