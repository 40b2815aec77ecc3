/*
 * Gets the kernel ready for a FUSE mount: it looks for the file system in /proc/filesystems, tries
 * to load the module if it is not listed, and creates the device node if that is missing. Failures
 * are at most printed or logged, and the caller gets no result.
 */
#include "zbue/fuse/kernel_support.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/privileges.h"
#include "libpal/os/process.h"
#include "libpal/os/thread.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t FILESYSTEMS_LINE_SIZE = 256;

constexpr const char* MODPROBE = "/sbin/modprobe";
constexpr int MODULE_PROBES = 10;
constexpr int MODULE_PROBE_PAUSE_MS = 100;

constexpr const char* FUSE_DEVICE = "/dev/fuse";
constexpr mode_t FUSE_DEVICE_MODE = S_IFCHR | 0666;
constexpr unsigned FUSE_DEVICE_MAJOR = 10;
constexpr unsigned FUSE_DEVICE_MINOR = 229;

constexpr const char* DEVICE_HINT =
    "HINT: You should be root, or make zbue setuid root, or load the FUSE\n"
    "      kernel module as root ('modprobe fuse' or 'insmod <path_to>/fuse.ko'"
    "      or insmod <path_to>/fuse.o'). Make also sure that the fuse device"
    "      exists. It's usually either /dev/fuse or /dev/misc/fuse.";

// The child gets an empty environment, so no variable of the caller reaches a program that runs as
// root. The exit status is ignored, because load_module judges by the kernel's list.
void run_modprobe() {
  const pid_t child = os_fork_to_exec();
  if (child == 0) {
    char* const no_environment[] = {nullptr};
    execle(MODPROBE, MODPROBE, "fuse", nullptr, no_environment);
    _exit(EXIT_FAILURE);
  }
  while (child > 0 && waitpid(child, nullptr, 0) < 0 && errno == EINTR) continue;
}

void load_module() {
  if (os_access(MODPROBE, F_OK) == 0 && os_is_root()) run_modprobe();

  // Waits for at most 10 * 100 ms = 1 s, even when modprobe was not run. An unreadable list ends
  // the wait too, since FUSE_FS_UNKNOWN is not FUSE_FS_NONE.
  for (int probe = 0; probe < MODULE_PROBES; ++probe) {
    os_sleep_ms(MODULE_PROBE_PAUSE_MS);
    if (probe_fuse_fs_type() != FUSE_FS_NONE) return;
  }
}

void create_device() {
  // mknod applies the umask: with 022, the mode 0666 would become 0644 and other users could not
  // write to the device.
  const mode_t old_mask = os_umask(0);
  const bool made = os_mknod(FUSE_DEVICE, FUSE_DEVICE_MODE, makedev(FUSE_DEVICE_MAJOR, FUSE_DEVICE_MINOR)) == 0;
  const int eno = errno;
  os_umask(old_mask);
  if (made) return;

  PL_LOG(LOG2_ERR, "Failed to create '%s'", FUSE_DEVICE);
  if (eno == EPERM) std::fprintf(stderr, "%s\n", DEVICE_HINT);
}

}  // namespace

fuse_fs_type probe_fuse_fs_type() {
  const pl_owner<FILE, std::fclose> list{std::fopen("/proc/filesystems", "re")};
  if (!list) {
    std::fputs("Failed to open /proc/filesystems\n", stderr);
    return FUSE_FS_UNKNOWN;
  }

  fuse_fs_type type = FUSE_FS_NONE;
  char line[FILESYSTEMS_LINE_SIZE];
  while (std::fgets(line, sizeof line, list.get()) != nullptr) {
    // The newline ties the match to the end of the line, so "fusectl" does not count as "fuse". A
    // plain "fuse" does not end the search, as "fuseblk" may still follow.
    if (sv_contains(line, "fuseblk\n")) return FUSE_FS_FUSEBLK;
    if (sv_contains(line, "fuse\n")) type = FUSE_FS_FUSE;
  }
  return type;
}

void fuse_prepare_kernel() {
  if (probe_fuse_fs_type() < FUSE_FS_FUSE) load_module();
  if (os_is_dir(FUSE_DEVICE) < 0 && errno == ENOENT) create_device();
}
