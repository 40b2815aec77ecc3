// FTP servers as volumes: listings by MLSD, reads at any offset, and writes that continue a file at its end.
#pragma once

#include "libvfs/driver.h"

extern const vfs_drv ftp_driver;
