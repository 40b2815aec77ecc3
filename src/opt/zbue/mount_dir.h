// Readies a directory to be mounted on.
#pragma once

#include <string>

#include "libpal/basic/owner.h"

struct verr_info;

/// A directory that is ready to be mounted on, and held from its check to the mount.
struct mount_dir {
  /// Absolute and without links: the one that was checked, and that the mount table is to show. Empty when there is
  /// none.
  std::string path;
  /// The directory itself (O_PATH), so that the mount lands on it even when the path has come to mean another since.
  unique_fd held;

  /// The name that reaches the held directory, and nothing else.
  std::string held_name() const;
};

/// Resolves `dir` once, clears a mount of a killed program from it, creates it when it is missing, and holds it.
/// Answers one without a path, with the reason in `err`, when something else is mounted there, the path passes a link
/// that root should not follow, or `url` cannot be mounted there.
mount_dir mount_dir_prepare(const char* dir, const char* url, verr_info* err);
