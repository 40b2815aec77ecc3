/*
 * Moves the process into private mounts and puts tmpfs on directories there. The outcome is kept
 * in `namespace_errno`, which starts as an error, so a tmpfs_mount made without a successful
 * enter_private_mounts() ends the process before it mounts.
 */
#include "support/tmpfs.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

/// Why the mounts of this process are not private; 0 when they are.
int namespace_errno = EINVAL;

}  // namespace

void enter_private_mounts() {
  // A new namespace still shares mount events with the old one where propagation is shared;
  // MS_PRIVATE, applied recursively, stops that.
  const bool entered = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  namespace_errno = entered ? 0 : errno;
}

bool has_private_mounts() { return namespace_errno == 0; }

tmpfs_mount::tmpfs_mount(std::string dir, const std::string& options, const std::string& device)
    : dir_(std::move(dir)) {
  errno = namespace_errno;
  if (errno == 0 && mount(device.c_str(), dir_.c_str(), "tmpfs", 0, options.c_str()) == 0) return;
  std::perror(("mounting privately on " + dir_).c_str());
  std::_Exit(EXIT_FAILURE);
}

tmpfs_mount::~tmpfs_mount() { EXPECT_EQ(umount2(dir_.c_str(), MNT_DETACH), 0) << dir_ << ": " << std::strerror(errno); }
