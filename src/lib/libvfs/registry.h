// Private: the choice of a driver.
#pragma once

#include "libvfs/driver.h"

/// Null when no driver claims the URL.
const vfs_drv* vfs_find_drv(const char* url);
