// The heartbeat and the kernel's requests on one zbp connection. It is meant to be run under ThreadSanitizer too.
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "libpal/os/time.h"
#include "libpal/tframe/pl_init.h"
#include "libvfs/drivers/zbsd/zbsd_driver.h"
#include "libvfs/vfs.h"
#include "support/expect.h"
#include "support/mount.h"
#include "support/standin.h"
#include "zbue/heartbeat.h"
#include "zbue/mount.h"

namespace {

constexpr int WANTED_PROBES = 200;
constexpr int WANTED_ROUNDS = 20;

/// In memory that the test shares with the process that serves the mount.
std::atomic<int>* probes = nullptr;

/// By this clock a volume has always been idle for too long, so every round probes.
uint64_t hasty_clock_ms() { return os_mono_ms() + HEARTBEAT_IDLE_LIMIT_MS + 1; }

int serve_with_hasty_heartbeat(const std::string& url, const std::string& dir) {
  pl_init();
  vfs_drv drv = vfs_zbsd_driver;
  drv.statfs = [](void* mount, os_volume_info* out) { return ++*probes, vfs_zbsd_driver.statfs(mount, out); };
  const vfs_volume_ptr vol{vfs_mount_drv(drv, url.c_str(), nullptr, nullptr)};
  if (!vol) return 1;

  bool lost = false;
  std::jthread heartbeat{[&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      lost |= heartbeat_volume_is_lost(vol.get(), hasty_clock_ms);
      std::this_thread::sleep_for(std::chrono::microseconds{100});
    }
  }};
  const bool served =
      myfuse_serve(vol.get(), url.c_str(), mount_dir_prepare(dir.c_str(), url.c_str(), nullptr), nullptr);
  heartbeat = {};
  return served && !lost ? 0 : 2;
}

TEST(Heartbeat, ProbingDuringTrafficChangesNeitherAByteNorAnError) {
  void* const shared = mmap(nullptr, sizeof *probes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  probes = new (shared) std::atomic<int>{0};
  const temp_dir root;
  standin_server server{root.path()};
  live_mount mount{
      [&](const std::string& dir) { return serve_with_hasty_heartbeat(server.url() + "?options=rw", dir); }};
  ASSERT_EQ(errno_of(mkdir((mount / "full").c_str(), 0755)), 0);

  const int before = *probes;
  uint32_t rounds = 0;
  EXPECT_TRUE(wait_until([&] {
    const std::string bytes = random_bytes(50000, ++rounds);
    write_file(mount / "full/file", bytes);
    EXPECT_TRUE(read_file(mount / "full/file") == bytes);
    EXPECT_EQ(list_names(mount / "full"), std::set<std::string>{"file"});
    EXPECT_EQ(errno_of(rmdir((mount / "full").c_str())), ENOTEMPTY);
    EXPECT_EQ(errno_of(access((mount / "none").c_str(), F_OK)), ENOENT);
    return HasFailure() || (rounds >= WANTED_ROUNDS && *probes - before >= WANTED_PROBES);
  }));

  // A forked process ends without the sanitizer's own exit status.
  EXPECT_EQ(mount.unmount(), 0);
  EXPECT_FALSE(contains(mount.process().output(), "Sanitizer"));
}

}  // namespace
