// Facts about the host, read from stand-ins that cover the system's own files.
#include "libpal/os/system_info.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include "libpal/basic/limits.h"
#include "libpal/os/adapter.h"
#include "libpal/os/file_control.h"
#include "libpal/os/volume.h"
#include "libpal/os/whole_file.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

namespace {

void plant(const std::string& path, const std::string& text) {
  ASSERT_EQ(os_file_write_text(path.c_str(), text.c_str()), 0) << path;
}

}  // namespace

TEST(SystemInfo, NamesTheDistributionFromWhicheverFileThereIs) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/etc/lsb-release", "DISTRIB_ID=Some\nDISTRIB_DESCRIPTION=\"Some System 1\"\n", "Some System 1"},
      {"/etc/redhat-release", " Other System 2 \nmore\n", "Other System 2"},
      {"/etc/unrelated", "", "unkown linux"},
  };
  for (const auto& row : cases) {
    const run_result result = run_forked([&] {
      const tmpfs_mount etc{"/etc"};
      plant(std::get<0>(row), std::get<1>(row));
      return std::fputs(os_get_os_name(), stderr) < 0;
    });
    EXPECT_EQ(result.output, std::get<2>(row));
  }
}

TEST(SystemInfo, AgreesWithTheSystem) {
  utsname names;
  ASSERT_EQ(uname(&names), 0);
  EXPECT_TRUE(contains(os_get_info_cached(), std::string{"Linux "} + names.nodename + ' ' + names.release));
  EXPECT_STREQ(os_get_arch(), names.machine);
  EXPECT_TRUE(contains(os_mem_info_text(), " PS=" + std::to_string(getpagesize())));
  EXPECT_EQ(os_user_uid("root"), 0);
  EXPECT_EQ(os_user_uid("no such user"), -1);
}

TEST(SystemInfo, ConvertsLocalTime) {
  const scoped_time_zone zone{"EAST-2"};
  tm local = *os_localtime(86400);
  EXPECT_EQ(std::pair(local.tm_mday, local.tm_hour), std::pair(2, 2));
  EXPECT_EQ(os_mktime(&local), 86400);
  EXPECT_EQ(os_localtime(INT64_MAX), nullptr);

  os_local_time now;
  os_local_time_rec(&now);
  local = {now.second, now.minute, now.hour, now.day, now.month - 1, now.year - 1900};
  EXPECT_NEAR(os_timegm(&local) - 2 * 3600, time(nullptr), 60);

  const uint32_t today = os_date_packed();
  local = {
      0, 0, 12, static_cast<int>(today & 0xff), static_cast<int>(today >> 8 & 0xff), static_cast<int>(today >> 16)};
  EXPECT_NEAR(os_mktime(&local), time(nullptr), 13 * 3600);
}

TEST(Adapters, MacAddressesComeFromSysfsWithoutTheUnrealOnes) {
  const tmpfs_mount adapters{"/sys/class/net"};
  plant("/sys/class/net/lo/address", "00:00:00:00:00:00\n");
  plant("/sys/class/net/tunnel/address", "7f:00:00:01\n");
  plant("/sys/class/net/garbled/address", "00:11:22:33:44:zz\n");
  EXPECT_STREQ(os_get_hw_info(), "0");

  plant("/sys/class/net/eth0/address", "00:11:22:33:44:55\n");
  EXPECT_STREQ(os_get_hw_info(), "1122334455");
  const std::string digests = "printf 'text\\t%.32s' \"$(printf 1122334455 | md5sum)\" | md5sum";
  EXPECT_EQ(os_get_hw_code("text"), run_shell(digests).output.substr(0, 32));

  plant("/sys/class/net/eth1/address", "fe:aa:bb:cc:dd:ee\n");
  EXPECT_EQ(os_mac_get_all().size(), 2U);
  EXPECT_EQ(os_get_min_mac(), 0x001122334455U);
  EXPECT_EQ(os_get_max_mac(), 0xfeaabbccddeeU);
}

TEST(Adapters, TheActiveAddressIsTheFirstBesideTheLoopbacks) {
  ASSERT_TRUE(enter_private_network());
  char address[16];
  EXPECT_EQ(os_get_active_ip(address, sizeof address), -1);
  EXPECT_TRUE(os_mac_get_all2().empty());

  ASSERT_EQ(run_shell("ip address add 192.0.2.7/24 dev lo && ip link set lo address 02:00:00:00:00:07").status, 0);
  EXPECT_EQ(os_get_active_ip(address, sizeof address), 0);
  EXPECT_STREQ(address, "192.0.2.7");
  EXPECT_EQ(os_mac_get_all2(), std::vector<uint64_t>(2, 0x020000000007));

  const run_result shown = run_forked([] { return os_adapter_show() | std::fflush(stdout); });
  EXPECT_TRUE(contains(shown.output, "lo       AF_INET (2)\n\t\taddress: <192.0.2.7>\n"));
}

TEST(Volume, APathThatIsNotThereYetIsDescribedByItsVolume) {
  const tmpfs_dir dir{"size=64k", "/dev/disk1"};
  plant(dir / "blkid", "#!/bin/sh\necho '/dev/disk10: LABEL=\"other\"'; echo '/dev/disk1: LABEL=\"my=disk\"'\n");
  chmod((dir / "blkid").c_str(), 0755);
  const scoped_env path{"PATH", dir.path()};

  os_volume_info info;
  ASSERT_EQ(get_popen_val((dir / "not/yet").c_str(), &info), 0);
  EXPECT_EQ(std::tuple(info.total_bytes, info.free_bytes, info.avail_bytes), std::tuple(65536U, 61440U, 61440U));
  EXPECT_EQ(info.name_len, 255U);
  EXPECT_STREQ(info.fs_name, "TMPFS");
  EXPECT_STREQ(info.vol_name, "my=disk");
  EXPECT_DOUBLE_EQ(os_volume_used_percent(&info), 6.25);
  EXPECT_STREQ(os_fs_type(0x12345678), "UNKOWN");

  char field[PL_MAX_PATH];
  EXPECT_EQ(os_dev_get_mount("/dev/disk1", "mnt_dir", field), 0);
  EXPECT_EQ(field, dir.path());
  EXPECT_EQ(os_dev_get_mount("/dev/disk", "mnt_dir", field), -1);
}

TEST(DeviceModel, ComesFromTheFirstSourceThatKnowsIt) {
  const tmpfs_mount disks{"/sys/block"};
  const tmpfs_mount proc{"/proc"};
  plant("/sys/block/sdx/device/vendor", "Maker  \n");
  plant("/sys/block/sdx/device/model", " Disk 9\n");
  plant("/proc/mtd", "dev: size erasesize name\nmtd10: 0100 0010 \"ten\"\nmtd1: 0100 0010 \"boot\"\n");
  plant("/proc/cmdline", "quiet mtdparts=chip:4m(first),-(second) other=a,(b)\n");

  const std::pair<const char*, const char*> cases[] = {
      {"/dev/mem", "PhysicalMemory"},
      {"/dev/sdx", "Maker-Disk 9"},
      {"/dev/mtdblock1", "boot"},
      {"/dev/mmcblk1p2", "second"},
      {"/dev/bml1", "first"},
      {"/dev/bml3", ""},
      {"/dev/bml0", ""},
      {"/dev/other", ""},
  };
  for (const auto& [device, expected] : cases) {
    char model[OS_DEV_MODEL_SIZE] = "stale";
    EXPECT_EQ(os_dev_get_model(-1, model, sizeof model, device), 0);
    EXPECT_STREQ(model, expected) << device;
  }
}

TEST(DeviceModel, IsAskedOnlyOfALocalFileAndCutToTheRecord) {
  const tmpfs_mount disks{"/sys/block"};
  plant("/sys/block/null/device/model", std::string(250, 'm'));
  const temp_dir dir;
  write_file(dir / "null", "");

  os_file_info info;
  ASSERT_TRUE(os_file_info_by_path((dir / "null").c_str(), &info));
  EXPECT_EQ(info.model, '-' + std::string(OS_DEV_MODEL_SIZE - 2, 'm'));
  ASSERT_TRUE(os_file_info_by_path("/dev/null", &info));
  EXPECT_STREQ(info.model, "");
}
