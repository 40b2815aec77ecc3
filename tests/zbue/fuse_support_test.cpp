// What the front end does on a machine that lacks FUSE, or that is slow.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "libpal/os/time.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/tmpfs.h"
#include "zbue/fuse/kernel_support.h"
#include "zbue/fuse/report.h"

namespace {

TEST(KernelSupport, LoadsTheModuleAndCreatesTheDeviceWhereTheyAreMissing) {
  // Empty mounts hide the real directories, so /proc/filesystems is missing at first and the type
  // is unknown.
  const tmpfs_mount programs{"/sbin"}, devices{"/dev"}, facts{"/proc"};
  EXPECT_EQ(probe_fuse_fs_type(), FUSE_FS_UNKNOWN);
  // A name that merely begins with "fuse" must not count as FUSE.
  write_file("/proc/filesystems", "nodev\tfusectl\n");
  EXPECT_EQ(probe_fuse_fs_type(), FUSE_FS_NONE);
  // Appends its arguments, so the table also records how often it was run.
  write_file("/sbin/modprobe", "#!/bin/sh\necho \"nodev $*\" >> /proc/filesystems\n");
  ASSERT_EQ(chmod("/sbin/modprobe", 0700), 0);

  fuse_prepare_kernel();
  // The second call must find everything in place: another modprobe run would add a second "nodev
  // fuse" line.
  fuse_prepare_kernel();
  EXPECT_EQ(read_file("/proc/filesystems"), "nodev\tfusectl\nnodev fuse\n");
  struct stat device {};
  ASSERT_EQ(stat("/dev/fuse", &device), 0);
  // Compares the whole mode, so a umask that took bits away would show.
  EXPECT_EQ(device.st_mode, S_IFCHR | 0666U);
  EXPECT_EQ(device.st_rdev, makedev(10, 229));
}

TEST(SlowCall, IsWarnedOfAfterThreeSeconds) {
  const output_capture log;
  fuse_time_use_check(os_mono_ms(), "/quick", "xmp_release");
  fuse_time_use_check(os_mono_ms() - 3001, "/slow", "xmp_release");
  EXPECT_FALSE(contains(log.text(), "/quick"));
  EXPECT_TRUE(matches(log.text(), R"(xmp_release \(/slow\) time=\[[0-9.]+ s\] warn: more time use)"));
}

}  // namespace
