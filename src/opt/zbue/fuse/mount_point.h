// The directory of the running mount, kept where a signal handler can detach it.
#pragma once

#include <string_view>

/// Whether a mount of this type, as the mount table names it, is a FUSE mount.
bool myfuse_is_fuse_type(std::string_view type);

/// Detaches the running mount from the namespace at once, if it is still what is mounted on top of its directory: what
/// stands there once it has gone belongs to someone else. Later calls do nothing; one that comes while another thread
/// detaches returns once that is done. Takes no lock and allocates nothing, so any thread or signal handler may call
/// it, even while the request loop waits inside a request. It is the first aid of every stop and fault signal.
void myfuse_remove_mount_point();

/// For the thread that mounts, while no other thread can be removing a mount point: takes note of `dir` and of what
/// is mounted there, just before the mount is made, and holds the directory that `reach` names (`dir` itself, or a
/// name that reaches the directory that was checked). False, with errno set, when it cannot be held.
[[nodiscard]] bool myfuse_note_mount_dir(const char* dir, const char* reach);

/// Then takes note of the mount that has just been made on that directory, whose requests come through `fuse_fd`.
/// Others may have mounted over it already. The mount's end removes it. False, and nothing noted, when the table does
/// not show it on the directory: then it was made where the directory has been moved to.
[[nodiscard]] bool myfuse_set_mount_point(int fuse_fd);
