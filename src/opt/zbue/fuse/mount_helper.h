// Mounts through the FUSE library, and runs its request loop.
#pragma once

#include <functional>

struct fuse_operations;
struct verr_info;

struct fuse_mount_params {
  const char* exe_name;
  const char* mnt_dir;   ///< As it was checked: where the mount table is to show the mount.
  const char* mount_on;  ///< The name of the very directory that was checked, held since.
  const char* options;   ///< Separated by commas.
  bool timeouts;         ///< The kernel may keep attributes and names for 15 s.
  bool debug;            ///< The library prints every request.
  /// Runs once the mount is in place, before its first request. It answers false, having filled the error record, to
  /// give the mount up.
  std::function<bool()> on_mounted;
};

/// Serves requests on the calling thread until the directory is unmounted, the kernel aborts the connection or a stop
/// is requested. Answers 0 then, or -1 with the reason in `err`. Either way no mount of ours is left, and no request
/// waits for an answer.
int fuse_mount_run(const fuse_operations* ops, const fuse_mount_params& params, verr_info* err);
