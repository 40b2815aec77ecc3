// The driver that makes a volume of a local directory.
#pragma once

#include "libvfs/driver.h"

/// Claims every URL that no other driver does, but mounts only a directory that exists.
extern const vfs_drv vfs_file_driver;
