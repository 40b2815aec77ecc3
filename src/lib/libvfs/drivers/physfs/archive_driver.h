// Archives as read-only volumes, through PhysicsFS: a local file, or for callers of the library an image in memory.
#pragma once

#include "libvfs/driver.h"

extern const vfs_drv archive_driver;
