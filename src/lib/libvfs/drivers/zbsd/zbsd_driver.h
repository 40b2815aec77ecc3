// The driver that makes a volume of a directory on a zbsd server.
#pragma once

#include "libvfs/driver.h"

/// Claims zbp:// and zbps:// URLs.
extern const vfs_drv vfs_zbsd_driver;
