// The directory of the running mount, kept where a signal handler can unmount it.
#pragma once

/// Unmounts the running mount lazily, if there is one. Takes no lock, so any thread or signal handler may call it.
void myfuse_remove_mount_point();

// For the thread that mounts. It sets a directory only while no other thread can be removing one.

void myfuse_set_mount_point(const char* dir);
/// False once the mount point has been removed or forgotten.
bool myfuse_has_mount_point();
void myfuse_forget_mount_point();
