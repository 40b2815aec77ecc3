// The kernel's side of FUSE: its module and its device.
#pragma once

enum fuse_fs_type : int { FUSE_FS_NONE = 0, FUSE_FS_UNKNOWN = 1, FUSE_FS_FUSE = 2, FUSE_FS_FUSEBLK = 3 };

/// What the kernel's list of file systems says; FUSE_FS_UNKNOWN when it cannot be read.
fuse_fs_type probe_fuse_fs_type();

/// Loads the module and creates the device where they are missing. What still lacks then shows when mounting.
void fuse_prepare_kernel();
