// Real mounts over a link that passes the server's replies slowly, or not at all for a while.
#include <fcntl.h>

#include <chrono>

#include "support/expect.h"
#include "support/mount.h"
#include "support/standin.h"
#include "support/zbsd_relay.h"

namespace {

constexpr int MOUNT_FAILED = 255;

/// The block size that the mount chose, by its log.
size_t block_size_of(live_mount& mount) {
  constexpr std::string_view KEY = "net_measure_rtt_bs=";
  const std::string log = mount.process().output();
  const size_t at = log.find(KEY);
  return at != std::string::npos ? std::stoul(log.substr(at + KEY.size())) : 0;
}

struct slow_setup {
  const char* name;
  bool tls;
  const char* query;
  /// Longer than the read time-out, while each piece of a block comes much sooner.
  size_t seconds_for_each_block;
};

/// On loopback the round trip gives blocks of 2 MiB, which then pass at 128 KiB/s.
constexpr slow_setup SLOW_SETUPS[] = {
    {"zbp_at_a_16th_of_a_block_per_second_with_the_default_time_outs", false, "", 16},
    {"zbps_at_a_quarter_of_a_block_per_second", true, "&read_timeout=2", 4},
};

struct SlowLink : testing::TestWithParam<slow_setup> {};
INSTANTIATE_TEST_SUITE_P(Over, SlowLink, testing::ValuesIn(SLOW_SETUPS),
                         [](const testing::TestParamInfo<slow_setup>& row) { return row.param.name; });

TEST_P(SlowLink, ReadsAFileOfMoreThanOneBlockWholeAndKeepsTheMount) {
  const slow_setup& setup = GetParam();
  const temp_dir root, out;
  standin_server server{root.path(), {}, setup.tls};
  zbsd_relay relay{server.port()};
  live_mount mount{server.url(relay.port()), std::string{"options=ro"} + setup.query, {"-l", "dbg"}};
  const size_t block_size = block_size_of(mount);
  ASSERT_GT(block_size, 0U) << mount.process().output();

  const std::string bytes = random_bytes(block_size * 3 / 2);
  write_file(root / "big.bin", bytes);
  relay.throttle(block_size / setup.seconds_for_each_block);
  const run_result copy = run_shell("dd if=" + mount / "big.bin" + " of=" + out / "copy" + " bs=128k status=none");
  EXPECT_EQ(copy.status, 0) << copy.output;
  EXPECT_TRUE(read_file(out / "copy") == bytes);
  EXPECT_TRUE(is_mounted(mount.path()));
  EXPECT_EQ(list_names(mount.path()), std::set<std::string>{"big.bin"});
}

TEST(SilentLink, AReadFailsAfterTheTimeOutAndTheLostVolumeEndsTheProgramWithAFailure) {
  const temp_dir root;
  write_file(root / "file", "bytes");
  standin_server server{root.path()};
  zbsd_relay relay{server.port()};
  live_mount mount{server.url(relay.port()), "options=ro&read_timeout=1"};
  unique_fd file{open((mount / "file").c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_TRUE(file);

  relay.freeze();
  char byte = 0;
  EXPECT_EQ(errno_of(read(file.get(), &byte, 1)), ETIMEDOUT);
  // The kernel ends the mount's loop once nothing holds the detached mount.
  file.reset();
  EXPECT_EQ(mount.wait(), MOUNT_FAILED) << mount.process().output();
  EXPECT_TRUE(
      contains(mount.process().output(), "error=the volume is lost: its connection is gone while files are open"))
      << mount.process().output();
  EXPECT_FALSE(is_mounted(mount.path()));
  relay.thaw();
}

}  // namespace
