// What is the remote driver's own: which servers it takes, which paths it sends, and how it bears a lost connection.
#include <atomic>
#include <thread>

#include "liblog/log2.h"
#include "libvfs/volume.h"
#include "support/expect.h"
#include "support/scoped.h"
#include "support/scripted_zbsd.h"
#include "support/standin.h"
#include "support/zbsd_relay.h"

namespace {

using texts = std::vector<std::string>;

const std::string& HANG_UP = scripted_zbsd::HANG_UP;
/// The last version without resumption, on which every loss reaches the driver.
const std::string NO_RESUMPTION = "ver=[1.5.3]\n";

std::string joined(const texts& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + '\n';
  return all;
}

int lstat_errno(const vfs_volume_ptr& vol) {
  os_file_stat stat;
  return errno_in(vol, vfs_lstat(vol.get(), "/", &stat));
}

}  // namespace

TEST(ZbsdDriver, TakesAServerByItsInfoHoweverLongThatIs) {
  // Version 1.5.2 is the lowest here that mounts, and a missing version is treated like one that
  // is too old. The last row puts the version behind a line of over 3000 characters and leaves the
  // final line without a newline.
  const struct {
    std::string info;
    bool mounts;
    bool resumes;
    int readonly;
  } cases[] = {
      {"ver=[1.5.1]\n", false, false, 0},
      {"plat=[linux]\n", false, false, 0},
      {"ver=[1.5.2]\nreadonly=[0]\n", true, false, 0},
      {"log_file=[" + std::string(3000, 'x') + "]\nver=[1.5.4]\nreadonly=[1]", true, true, 1},
  };
  for (const auto& row : cases) {
    scripted_zbsd server{row.info};
    verr_info err{};
    const vfs_volume_ptr vol{vfs_mount(server.url().c_str(), &err)};
    ASSERT_EQ(vol != nullptr, row.mounts) << row.info;
    // The blank behind 101 matters: without it, longer command numbers such as 10111 would match
    // too.
    EXPECT_EQ(static_cast<bool>(contains(joined(server.take_texts()), "cmd:32=101 ")), row.resumes) << row.info;
    int readonly = 0;
    if (row.mounts) {
      EXPECT_EQ(vfs_get_readonly(vol.get(), &readonly), 0);
    } else {
      EXPECT_STREQ(err.text, "not supported, please upgrade zbsd to the latest version");
    }
    EXPECT_EQ(readonly, row.readonly);
  }
}

TEST(ZbsdDriver, ServesAWindowsServerFromAShadowCopyAndRefusesItABackslash) {
  scripted_zbsd server{"ver=[1.8.2]\nplat=[windows]\n"};
  // The probe, the codec, the info, three pings, the info again, and two to turn resumption on.
  server.will_answer(texts(9, scripted_zbsd::USUAL));
  server.will_answer({wire::data(R"(Z:\shadow)")});
  // The request for the shadow copy names only the drive. The rest of the path is put behind the
  // answer, so /x becomes Z:/shadow/data/x.
  vfs_volume_ptr vol = mount_volume(server.url("/C:/data") + "&flags=vss");
  EXPECT_TRUE(contains(server.take_texts().back(), R"(cmd:32=10111 data:raw=C:\\0)"));

  // To Windows a backslash separates directories, so these names would climb out of the mounted
  // one. They are refused before anything is sent: the unlink of /x is the first request recorded
  // after them.
  EXPECT_EQ(errno_in(vol, vfs_unlink(vol.get(), R"(/..\..\x)")), EINVAL);
  EXPECT_EQ(errno_in(vol, vfs_rename(vol.get(), "/a", R"(/..\x)", true)), EINVAL);
  EXPECT_EQ(vfs_open2(vol.get(), R"(/..\x)", PL_O_RDONLY, 0), nullptr);
  EXPECT_EQ(vfs_unlink(vol.get(), "/x"), 0);
  // Unmounting has to come before the texts are taken, because it is what sends command 10112.
  vol.reset();
  const texts sent = server.take_texts();
  EXPECT_TRUE(contains(sent.at(0), R"(data:raw=Z:/shadow/data/x\0)"));
  EXPECT_TRUE(contains(sent.at(1), "cmd:32=10112 "));
}

TEST(ZbsdDriver, SendsNeitherABuffersOldBytesNorAnUnknownCommandAndLogsNoPassword) {
  const log_restored restored;
  log2_set_level(nullptr, LOG2_VERB);
  const output_capture log;
  scripted_zbsd server;
  const vfs_volume_ptr vol = mount_volume(server.url());
  server.take_requests();

  // With its terminator, "old" fills four bytes, and the request must carry four zeros in their
  // place.
  char cwd[] = "old";
  os_dirent entry;
  EXPECT_EQ(vfs_getcwd(vol.get(), cwd, sizeof cwd), 0);
  EXPECT_EQ(errno_in(vol, vfs_entry_info(vol.get(), "/", 0, &entry)), EOPNOTSUPP);
  EXPECT_EQ(server.take_texts(), texts{R"(20 fd:64=0 cmd:32=10010 len:32=4 data:raw=\0\0\0\0)"});
  // Finding the directory shows that the log was captured at all. Without that, the missing
  // password would prove nothing.
  EXPECT_TRUE(contains(log.text(), "rdir=[/]"));
  EXPECT_FALSE(contains(log.text(), ":pw@"));
}

TEST(ZbsdDriver, AServersOwnErrorIsNoLossButABrokenStreamWithAFileOpenIsForGood) {
  scripted_zbsd server{NO_RESUMPTION};
  const vfs_volume_ptr vol = mount_volume(server.url());
  vfs_file_ptr file = open_in(vol, "/f", PL_O_RDWR);
  const vfs_dir_ptr dir{vfs_opendir(vol.get(), "/")};

  // Both codes could also describe a dead connection, but here they arrive inside an intact reply,
  // so the connection stays in use.
  server.will_answer({wire::failure(VERR_TIMED_OUT, "slow disk"), wire::failure(VERR_NET_RESET, "its own network")});
  EXPECT_EQ(errno_in(vol, vfs_fsync(file.get())), ETIMEDOUT);
  EXPECT_EQ(vfs_readdir(dir.get()), nullptr);
  EXPECT_EQ(vfs_fsync(file.get()), 0);
  EXPECT_EQ(vfs_get_need_remount(vol.get()), 0);

  server.will_answer({HANG_UP});
  EXPECT_EQ(errno_in(vol, vfs_fsync(file.get())), ETIMEDOUT);
  server.take_requests();
  // Closing the file does not bring the connection back: the lstat below fails without a request
  // reaching the server.
  file.reset();
  EXPECT_EQ(vfs_get_need_remount(vol.get()), 1);
  EXPECT_EQ(lstat_errno(vol), ETIMEDOUT);
  EXPECT_EQ(server.take_texts(), texts{});
}

TEST(ZbsdDriver, WithNothingOpenAnyCallReplacesALostConnectionButOnlySomeAreRepeated) {
  scripted_zbsd server{NO_RESUMPTION};
  const vfs_volume_ptr vol = mount_volume(server.url());

  server.will_answer({HANG_UP});
  // An exclusive create is not repeated: had the lost request already made the file, a second try
  // would fail on it. The next call gets a new connection.
  EXPECT_EQ(vfs_open2(vol.get(), "/f", PL_O_RDWR | PL_O_CREAT | PL_O_EXCL, 0), nullptr);
  EXPECT_EQ(lstat_errno(vol), 0);

  server.will_answer({HANG_UP});
  EXPECT_NE(lstat_errno(vol), 0);
  // The returned pointer is dropped at once, which closes the file, so nothing is open in the
  // steps below.
  open_in(vol, "/f", PL_O_RDWR);

  os_volume_info info;
  server.will_answer({HANG_UP});
  EXPECT_EQ(vfs_statfs(vol.get(), &info), 0);
  server.will_answer({HANG_UP});
  EXPECT_TRUE(vfs_dir_ptr{vfs_opendir(vol.get(), "/")});
  EXPECT_EQ(vfs_get_need_remount(vol.get()), 0);

  // The second answer meets the attempt to connect again. After this refusal the volume wants a
  // remount, and the next call fails with the same text.
  server.will_answer({HANG_UP, wire::failure(2, "locked out")});
  EXPECT_EQ(vfs_statfs(vol.get(), &info), -1);
  EXPECT_EQ(vfs_get_need_remount(vol.get()), 1);
  EXPECT_NE(lstat_errno(vol), 0);
  EXPECT_STREQ(vfs_get_errstr(vol.get()), "locked out");
}

TEST(ZbsdDriver, TheConnectionToARestartedServerResumesAgain) {
  const temp_dir root;
  standin_server server{root.path()};
  zbsd_relay relay{server.port()};
  const vfs_volume_ptr vol = mount_volume(server.url(relay.port()));
  server.stop();
  server.start();
  EXPECT_NE(lstat_errno(vol), 0);

  const vfs_file_ptr file = open_in(vol, "/f", PL_O_RDWR | PL_O_CREAT | PL_O_APPEND);
  // The write reaches the server, but its answer is cut off. Since the file appends, carrying out
  // the repeated request as well would leave "onceonce".
  relay.cut_next(cut_point::after_request, wire::PWRITE_KIND);
  write_at(file, "once", 0);
  EXPECT_EQ(relay.cuts(), 1U);
  EXPECT_EQ(read_file(root / "f"), "once");
}

TEST(ZbsdDriver, AFlushThatFailedMidwayOffersOnlyTheRestAgain) {
  scripted_zbsd server;
  const vfs_volume_ptr vol = mount_volume(server.url() + "&wcache_size=8m");
  const vfs_file_ptr file = open_in(vol, "/f", PL_O_WRONLY | PL_O_APPEND);

  // Whatever block size was measured, a short read shows it.
  const vfs_file_ptr probe = open_in(vol, "/other", PL_O_RDWR);
  read_at(probe, 3 << 20, 0);
  const std::string read = server.take_texts().back();
  const int block = std::stoi(read.substr(read.find("len:32=") + 7));

  write_at(file, std::string(block, 'a') + "rest", 0);
  server.take_requests();
  const std::string full = wire::failure(VERR_NO_SPACE, "full");
  // The first block is taken, then the rest is refused twice and accepted at the third try, which
  // makes four requests. Offering the block again would append it a second time.
  server.will_answer({wire::ok(wire::i32("len", block)), full, full, wire::ok(wire::i32("len", 4))});
  // The cache may or may not try the rest at once.
  while (vfs_flush(file.get()) < 0) ASSERT_EQ(vfs_get_errno(vol.get()), ENOSPC);
  const texts sent = server.take_texts();
  ASSERT_EQ(sent.size(), 4U);
  EXPECT_TRUE(sent[3] == "30 fd:64=7 flags:32=0 len:32=4 offset:64=" + std::to_string(block) + " data:raw=rest");
}

TEST(ZbsdDriver, AProbeFromAnotherThreadNeverClearsARequestsError) {
  const temp_dir root;
  standin_server server{root.path()};
  const vfs_volume_ptr vol = mount_volume(server.url());

  std::atomic<int> probes = 0;
  // Declared after vol, the thread is stopped and joined before the volume goes, even if an
  // assertion ends the test early.
  const std::jthread heartbeat{[&](const std::stop_token& stop) {
    for (os_volume_info info; !stop.stop_requested(); ++probes) {
      EXPECT_EQ(vfs_statfs(vol.get(), &info), 0);
      EXPECT_NE(vfs_get_active_time(vol.get()), 0U);
      std::this_thread::sleep_for(std::chrono::microseconds{100});
    }
  }};
  while (probes < 50) {
    std::this_thread::sleep_for(std::chrono::microseconds{100});
    // The hold lasts over both the unlink and the reading of its errno, two steps between which a
    // successful statfs of the heartbeat could otherwise fall.
    const auto hold = vfs_hold(vol.get());
    ASSERT_EQ(errno_in(vol, vfs_unlink(vol.get(), "/none")), ENOENT);
  }
}
