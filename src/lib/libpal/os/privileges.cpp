#include "libpal/os/privileges.h"

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uid_t ROOT = 0;

/// What a temporary drop gave up.
struct {
  uid_t user = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  std::vector<gid_t> groups;
} kept;

/// Going on with rights other than those asked for is never safe.
void require(bool condition) {
  if (!condition) std::abort();
}

void keep_identity() {
  kept.user = geteuid();
  kept.group = getegid();
  // The count is asked for first, since a process may belong to more groups than any fixed table holds.
  const int count = getgroups(0, nullptr);
  require(count >= 0);
  kept.groups.resize(count);
  require(getgroups(count, kept.groups.data()) == count);
}

}  // namespace

bool os_is_root() { return geteuid() == ROOT; }

void os_drop_privileges(bool permanent) {
  const uid_t user = getuid();
  const gid_t group = getgid();
  const uid_t old_user = geteuid();
  const gid_t old_group = getegid();
  if (!permanent) keep_identity();

  // The groups go first: without root they can no longer be changed.
  if (old_user == ROOT) require(setgroups(1, &group) == 0);
  require((permanent ? setresgid(group, group, group) : setegid(group)) == 0);
  require((permanent ? setresuid(user, user, user) : seteuid(user)) == 0);

  if (permanent && user != ROOT) {
    require(old_group == group || setegid(old_group) != 0);
    require(old_user == user || seteuid(old_user) != 0);
  }
  require(getegid() == group && geteuid() == user);
}

void os_restore_privileges() {
  require(seteuid(kept.user) == 0 && geteuid() == kept.user);
  require(setegid(kept.group) == 0 && getegid() == kept.group);
  if (kept.user == ROOT) require(setgroups(kept.groups.size(), kept.groups.data()) == 0);
}
