// The list of drivers, and their start and end.
#include "libvfs/registry.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/vfile/extension.h"
#include "libvfs/drivers/file/file_driver.h"
#include "libvfs/drivers/ftp/ftp_driver.h"
#include "libvfs/drivers/physfs/archive_driver.h"
#include "libvfs/drivers/zbsd/zbsd_driver.h"
#include "libvfs/vfs.h"

namespace {

/// Started in this order and asked in the reverse one, so the first is the fallback.
constexpr const vfs_drv* vfs_drv_list[] = {
    &vfs_file_driver,
    &vfs_zbsd_driver,
    &ftp_driver,
    &archive_driver,
};

bool vfs_inited = false;

}  // namespace

// The flag is set before the loop, so a repeated call answers 0 at once and starts no driver
// twice. A driver may lack an init routine.
int libvfs_init() {
  PL_LOG(LOG2_VERB, "==>");
  if (std::exchange(vfs_inited, true)) return 0;

  for (const vfs_drv* drv : vfs_drv_list) {
    if (drv->init != nullptr && drv->init() != 0) PL_LOG(LOG2_CRIT, "drv [%s] init failed\n", drv->name);
  }
  return 0;
}

int libvfs_exit() {
  if (!std::exchange(vfs_inited, false)) return 0;

  // This comes before the exit loop, while the drivers are still started.
  zbfile_vfs_umount_all();
  for (const vfs_drv* drv : vfs_drv_list) {
    if (drv->exit != nullptr) drv->exit();
  }
  return 0;
}

const vfs_drv* vfs_find_drv(const char* url) {
  if (!vfs_inited) libvfs_init();

  // A probe that answers 0 claims the URL and ends the search. archive_driver is asked first and
  // vfs_file_driver last, so where two drivers claim the same URL, the one further down the list
  // wins.
  const auto found = std::find_if(std::rbegin(vfs_drv_list), std::rend(vfs_drv_list),
                                  [url](const vfs_drv* drv) { return drv->probe(url) == 0; });
  return found != std::rend(vfs_drv_list) ? *found : nullptr;
}
