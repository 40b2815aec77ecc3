// Mounts that only this process and its children see, and that end with it at the latest.
#pragma once

#include <string>

#include "support/files.h"

/// Gives this process a mount namespace of its own, if it has the right. Called once, before any test: a namespace is
/// a copy of the mounts that it sees, and keeps each of them alive when its owner unmounts it.
void enter_private_mounts();

/// Whether enter_private_mounts succeeded, so that what this process mounts is seen nowhere else.
bool has_private_mounts();

/// An empty tmpfs that covers a directory while it lives. It has holes, and attributes named "trusted.*".
class tmpfs_mount {
 public:
  /// `options` are those of mount, as in "size=64k"; `device` is what the mount table shows. Ends the process when it
  /// cannot mount in private, since what follows would change the machine.
  explicit tmpfs_mount(std::string dir, const std::string& options = "", const std::string& device = "tmpfs");
  tmpfs_mount(const tmpfs_mount&) = delete;
  tmpfs_mount& operator=(const tmpfs_mount&) = delete;
  ~tmpfs_mount();

 private:
  std::string dir_;
};

/// A scratch directory that is a file system of its own; a small one can be filled.
class tmpfs_dir : public temp_dir {
 public:
  explicit tmpfs_dir(const std::string& options = "", const std::string& device = "tmpfs")
      : mount_(path(), options, device) {}

 private:
  tmpfs_mount mount_;
};
