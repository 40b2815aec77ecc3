// The front end and its heartbeat over a driver that fails in ways that no real one can be made to.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "libpal/os/time.h"
#include "libpal/tframe/pl_init.h"
#include "libvfs/drivers/file/file_driver.h"
#include "libvfs/vfs.h"
#include "support/expect.h"
#include "support/mount.h"
#include "zbue/heartbeat.h"
#include "zbue/mount.h"

namespace {

// What the driver tells the heartbeat, and how it is probed.
uint64_t active_ms = 0;
// Any other value than 0 makes the heartbeat call the volume lost without a probe, as the last row
// of its table expects.
int need_remount = 0;
// What the statfs hook returns: 0 is an answer, -1 makes the volume lost.
int probe_answer = 0;
int probes = 0;

// The hooks are lambdas without captures, so they reach the volume's error only through this
// global. It is null until the mount hook has run, and fail_with may not be called before that.
verr_info* volume_error = nullptr;

int fail_with(verrno code) {
  VERR_SET_CODE(volume_error, code);
  return -1;
}

class FaultyVolume : public testing::Test {
 protected:
  // The globals outlive a fixture, so each test sets them anew here. An active time of now keeps a
  // heartbeat from finding the volume idle at once.
  FaultyVolume() {
    drv.mount = [](const char* url, const net_cancel* cancel, verr_info* err, vfs_handle* vol) {
      volume_error = err;
      return vfs_file_driver.mount(url, cancel, err, vol);
    };
    // Counts the call and leaves the volume info unfilled, since only the returned value matters
    // to the heartbeat.
    drv.statfs = [](void*, os_volume_info*) { return ++probes, probe_answer; };
    drv.ioctl = [](void* context, vfs_cmd cmd, const vfs_record& record) {
      if (cmd == VFS_CMD_ACTIVE_TIME) return *std::get<vfs_time_record>(record).ms = active_ms, 0;
      if (cmd == VFS_CMD_NEED_REMOUNT) return *std::get<vfs_int_record>(record).out = need_remount, 0;
      // Both fail alike, so the first test can show that chown reports it while chmod passes.
      if (cmd == VFS_CMD_CHMOD || cmd == VFS_CMD_LCHOWN) return fail_with(VERR_UNSUPPORTED);
      return vfs_file_driver.ioctl(context, cmd, record);
    };
    active_ms = os_mono_ms();
    need_remount = probe_answer = 0;
    write_file(source / "file", "bytes");
  }

  vfs_volume_ptr mount_volume() { return vfs_volume_ptr{vfs_mount_drv(drv, source.path().c_str(), nullptr, nullptr)}; }

  /// For a child process. The scheme gives the mount a heartbeat.
  int serve(const std::string& dir, const std::string& options = "rw") {
    pl_init();
    const std::string url = "zbp://host/?options=" + options;
    const mount_dir ready = mount_dir_prepare(dir.c_str(), url.c_str(), nullptr);
    return myfuse_serve(mount_volume().get(), url.c_str(), ready, nullptr) ? 0 : 1;
  }

  // The child works on its own copy of the fixture and the globals, so hooks and answers must be
  // set before this call.
  live_mount mount(const std::string& options = "rw") {
    return live_mount{[&](const std::string& dir) { return serve(dir, options); }};
  }

  temp_dir source;
  // A copy of the file driver: whatever a test does not replace works on the real files in source.
  vfs_drv drv = vfs_file_driver;
};

TEST_F(FaultyVolume, AFailureNeverPassesAsSuccessOrAsTheEndOfTheFile) {
  // Sets no error code, so the bare -1 has to become EIO. Passed on as 0 bytes it would read as
  // the end of the file.
  drv.read = [](void*, void*, size_t, int64_t) -> ssize_t { return -1; };
  drv.fsync = [](void*) { return fail_with(VERR_UNIMPLEMENTED); };
  drv.finish = [](void*) { return fail_with(VERR_NO_SPACE); };
  const live_mount mounted = mount();
  const std::string path = mounted / "file";
  char byte = 0;

  // One finish hook serves both handles, yet only the writer's close is expected to report it: a
  // reader has nothing that could be lost for want of space.
  unique_fd reader{open(path.c_str(), O_RDONLY)}, writer{open(path.c_str(), O_WRONLY)};
  EXPECT_EQ(errno_of(read(reader.get(), &byte, 1)), EIO);
  EXPECT_EQ(errno_of(close(reader.release())), 0);
  EXPECT_EQ(errno_of(fsync(writer.get())), EIO);
  EXPECT_EQ(errno_of(close(writer.release())), ENOSPC);
  EXPECT_EQ(errno_of(chown(path.c_str(), 1, 1)), EOPNOTSUPP);
  EXPECT_EQ(errno_of(chmod(path.c_str(), 0600)), 0) << "the one failure that is forgiven";
}

TEST_F(FaultyVolume, AListingThatFailsMidwayIsAnErrorAndSoIsTheSeekOfItsRetry) {
  drv.readdir = [](void* dir) -> os_dirent* {
    // Lets the listing begin well and fails it once the position reaches 2, so the error comes
    // after entries were already given out.
    if (vfs_file_driver.telldir(dir) < 2) return vfs_file_driver.readdir(dir);
    return fail_with(VERR_TIMED_OUT), nullptr;
  };
  drv.seekdir = [](void*, int64_t) { return fail_with(VERR_NET_RESET); };
  const live_mount mounted = mount();

  const pl_owner<DIR, closedir> dir{opendir(mounted.path().c_str())};
  // The same DIR is read twice. The first pass ends in the readdir failure, and the second has to
  // seek back to where that one stopped, which fails with its own error.
  for (const int eno : {ETIMEDOUT, ECONNRESET}) {
    // readdir returns null at the end as well as on an error, and only a changed errno tells the
    // two apart.
    errno = 0;
    while (readdir(dir.get()) != nullptr) continue;
    EXPECT_EQ(errno, eno);
  }
}

TEST_F(FaultyVolume, TheKernelHearsTheErrnoOfTheSystemBeneathAsItIs) {
  // The file's name is the errno that opening it fails with.
  drv.open2 = [](void*, const char* path, pl_oflags, uint32_t) -> void* {
    // Skips the leading slash: "/13" gives 13, which is EACCES on Linux.
    errno = std::atoi(path + 1);
    VERR_SET_ERRNO(volume_error);
    return nullptr;
  };
  // Some have no status code, and others share one.
  const int cases[] = {EACCES, EMLINK, ESTALE, EDQUOT, EOVERFLOW, ENODEV};
  // The files must exist, or the lookup would end in ENOENT before the open hook is reached.
  for (const int eno : cases) write_file(source / std::to_string(eno), "");
  const live_mount mounted = mount();
  for (const int eno : cases) {
    EXPECT_EQ(errno_of(open((mounted / std::to_string(eno)).c_str(), O_RDONLY)), eno) << strerrorname_np(eno);
  }
}

TEST_F(FaultyVolume, AReadOnlyOneIsMountedReadOnlyWhateverTheOptions) {
  // The last option asks for writing, but the driver's 1 has to win, so unlink fails with EROFS.
  drv.get_readonly = [](void*, int* out) { return *out = 1, 0; };
  const live_mount mounted = mount("ro,rw");
  EXPECT_EQ(errno_of(unlink((mounted / "file").c_str())), EROFS);
}

// The first row is one millisecond short of the limit, so its failing probe is never asked. A
// driver without statfs is not lost for being idle, and need_remount decides even at 0 ms idle.
TEST_F(FaultyVolume, TheHeartbeatProbesAfterTwoIdleMinutesAndBelievesTheDriver) {
  const struct {
    uint64_t idle_ms;
    bool has_probe;
    int probe_answer, need_remount, probes;
    bool lost;
  } cases[] = {
      {119999, true, -1, 0, 0, false}, {120000, true, 0, 0, 1, false}, {120000, true, -1, 0, 1, true},
      {120000, false, 0, 0, 0, false}, {0, true, 0, 1, 0, true},
  };
  constexpr uint64_t NOW = 1000000;
  const vfs_volume_ptr vol = mount_volume();
  const auto probe = drv.statfs;
  for (const auto& row : cases) {
    // Changed after the mount: the row without a probe holds only if the volume looks at this very
    // drv.
    drv.statfs = row.has_probe ? probe : nullptr;
    // With a fixed clock the idle time is exact: 1000000 - 120000 puts the last activity at
    // 880000.
    active_ms = NOW - row.idle_ms;
    probe_answer = row.probe_answer;
    need_remount = row.need_remount;
    probes = 0;
    EXPECT_EQ(heartbeat_volume_is_lost(vol.get(), [] { return NOW; }), row.lost) << &row - cases;
    EXPECT_EQ(probes, row.probes) << &row - cases;
  }
  // A plain path has no scheme, so this volume gets no heartbeat.
  EXPECT_FALSE(heartbeat_start(source.path().c_str(), vol.get()));
}

TEST_F(FaultyVolume, OneThatIsLostIsUnmountedAndItsMountFailsAndSaysWhy) {
  const struct {
    int probe_answer, need_remount;
    const char* why;
  } cases[] = {{-1, 0, "the volume is lost: it does not answer"},
               {0, 1, "the volume is lost: its connection is gone while files are open"}};
  for (const auto& row : cases) {
    // One millisecond past the limit before the fork, so the child's first round already finds the
    // volume idle.
    active_ms = os_mono_ms() - HEARTBEAT_IDLE_LIMIT_MS - 1;
    probe_answer = row.probe_answer;
    need_remount = row.need_remount;
    const mount_point dir;
    // serve returns by itself once the heartbeat has unmounted the volume. Its 1 stands for other
    // failures too, so the text has to name the cause.
    const run_result result = run_forked([&] { return serve(dir.path()); });
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(contains(result.output, row.why)) << result.output;
    EXPECT_FALSE(is_mounted(dir.path()));
  }
}

TEST_F(FaultyVolume, NothingOfAMountOutlivesItsLoop) {
  // Linux keeps one entry per thread in this directory.
  const auto threads = [] { return std::distance(std::filesystem::directory_iterator{"/proc/self/task"}, {}); };
  // Made before the fork, so a file in it can tell the test how far the child has come.
  const temp_dir signals;
  live_mount mounted{[&](const std::string& dir) {
    if (serve(dir) != 0) return 1;
    // A sanitizer may have started a thread of its own along with the heartbeat.
    const auto threads_after_first = threads();
    // signal gives the old action only by setting another, so it is put back at once.
    const auto hang_up_action = signal(SIGHUP, SIG_DFL);
    signal(SIGHUP, hang_up_action);
    write_file(signals / "first ended", "");
    if (serve(dir) != 0) return 2;

    // Compares with the count after the first loop, so a thread left behind by the second one
    // shows.
    if (!wait_until([&] { return threads() <= threads_after_first; })) return 3;
    if (signal(SIGHUP, SIG_DFL) != hang_up_action || signal(SIGPIPE, SIG_IGN) != SIG_IGN) return 4;
    // umask gives the old mask, so 0 would mean that serving had left its own mask in force.
    if (umask(0) == 0 || myfuse_vol != nullptr) return 5;
    ::mount("later", dir.c_str(), "tmpfs", 0, nullptr);
    // The mount point must be forgotten by now, or this would take away the tmpfs that was mounted
    // there later.
    myfuse_unmount();
    return is_mounted(dir) ? 0 : 6;
  }};

  EXPECT_EQ(read_file(mounted / "file"), "bytes");
  ASSERT_EQ(umount2(mounted.path().c_str(), MNT_DETACH), 0);
  // The file shows that the first loop has ended. Without it, is_mounted alone could not tell the
  // second mount from the first.
  ASSERT_TRUE(
      wait_until([&] { return std::filesystem::exists(signals / "first ended") && is_mounted(mounted.path()); }));
  EXPECT_EQ(read_file(mounted / "file"), "bytes");
}

}  // namespace
