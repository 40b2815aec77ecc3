// Real mounts whose connection is cut, or whose server goes away. ZBUE_CUT_ROUNDS in the environment lengthens the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

#include "support/expect.h"
#include "support/mount.h"
#include "support/standin.h"
#include "support/zbsd_relay.h"

namespace {

constexpr int RENAME_COMMAND = 10016;
constexpr int MOUNT_FAILED = 255;

/// Large enough to go out as a head and a body, while a rename goes out in one piece.
constexpr size_t RECORD_SIZE = 12000;
/// Whatever the number of cuts. The heap may still settle by a few pages after the first round.
constexpr size_t MEMORY_SLACK_KIB = 256;

struct cut_setup {
  const char* name;
  const char* version;
  bool tls;
  int write_kind;
};

/// Under TLS the relay cannot tell one request from another, and cuts the first.
constexpr cut_setup CUT_SETUPS[] = {
    {"zbp", "1.8.2", false, wire::PWRITE_KIND},
    {"zbp_1_6_3", "1.6.3", false, wire::WRITE_KIND},
    {"zbps", "1.8.2", true, zbsd_relay::ANY},
};

struct CutConnection : testing::TestWithParam<cut_setup> {};
INSTANTIATE_TEST_SUITE_P(Over, CutConnection, testing::ValuesIn(CUT_SETUPS),
                         [](const testing::TestParamInfo<cut_setup>& row) { return row.param.name; });

// A second append would show in the file, and a second rename would fail, since its source is gone.
TEST_P(CutConnection, EveryAppendAndRenameHappensExactlyOnce) {
  const cut_setup& setup = GetParam();
  const size_t rounds = test_setting("ZBUE_CUT_ROUNDS", std::size(CUT_POINTS));
  const temp_dir root;
  write_file(root / "name0", "moves");
  standin_server server{root.path(), {"--version", setup.version}, setup.tls};
  zbsd_relay relay{server.port()};
  // AddressSanitizer would hold freed memory back, which looks like growth.
  live_mount mount{server.url(relay.port()), "options=rw", {}, {"ASAN_OPTIONS=quarantine_size_mb=0"}};
  const unique_fd log{open((mount / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)};
  const pid_t zbue = mount.process().pid();
  const size_t descriptors = open_descriptor_count(zbue);

  size_t settled_kib = 0;
  std::string appended;
  for (size_t round = 0; round < rounds; ++round) {
    const cut_point where = CUT_POINTS[round % std::size(CUT_POINTS)];
    const std::string record = random_bytes(RECORD_SIZE, round + 1);
    appended += record;
    ASSERT_EQ(write(log.get(), record.data(), record.size()), std::ssize(record));
    relay.cut_next(where, setup.write_kind);
    ASSERT_EQ(errno_of(fsync(log.get())), 0) << round;
    ASSERT_TRUE(read_file(root / "log") == appended) << round;

    const std::string from = "name" + std::to_string(round), to = "name" + std::to_string(round + 1);
    setup.tls ? relay.cut_next(where) : relay.cut_next(where, wire::IOCTL_KIND, RENAME_COMMAND);
    ASSERT_EQ(errno_of(rename((mount / from).c_str(), (mount / to).c_str())), 0) << round;
    ASSERT_EQ(list_names(root.path()), (std::set<std::string>{"log", to}));
    if (round == 0) settled_kib = private_memory_kib(zbue);
  }
  const size_t last_kib = private_memory_kib(zbue), last_descriptors = open_descriptor_count(zbue);
  std::printf("%zu cuts: private memory from %zu to %zu KiB, descriptors from %zu to %zu\n", relay.cuts(), settled_kib,
              last_kib, descriptors, last_descriptors);
  EXPECT_LE(last_kib, settled_kib + MEMORY_SLACK_KIB);
  EXPECT_EQ(last_descriptors, descriptors);
  EXPECT_EQ(relay.cuts(), 2 * rounds);
  EXPECT_TRUE(read_file(mount / "log") == appended);
}

struct gone_setup {
  const char* name;
  int signal;  ///< A stopped server still takes connections, and answers nothing.
  bool file_open;
};

constexpr gone_setup GONE_SETUPS[] = {
    {"killed", SIGKILL, false},
    {"killed_with_a_file_open", SIGKILL, true},
    {"frozen_with_a_file_open", SIGSTOP, true},
};

struct GoneServer : testing::TestWithParam<gone_setup> {};
INSTANTIATE_TEST_SUITE_P(When, GoneServer, testing::ValuesIn(GONE_SETUPS),
                         [](const testing::TestParamInfo<gone_setup>& row) { return row.param.name; });

TEST_P(GoneServer, GivesErrorsAndAnUnmountAndAFailureStatusAndNoHang) {
  const temp_dir root;
  write_file(root / "present", "");
  standin_server server{root.path()};
  live_mount mount{server.url(), "options=rw&read_timeout=2"};
  unique_fd file;
  if (GetParam().file_open) {
    file.reset(open((mount / "file").c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(write(file.get(), "pending", 7), 7);
  }
  server.process().signal(GetParam().signal);
  // Its other threads go on answering until the signal has reached them.
  siginfo_t halted{};
  ASSERT_EQ(waitid(P_PID, server.process().pid(), &halted, WSTOPPED | WEXITED | WNOWAIT), 0);

  if (file) {
    EXPECT_NE(errno_of(close(file.release())), 0);
  }
  // The first call finds the connection lost, and the second that it cannot be replaced.
  for (int call = 0; call < 2; ++call) EXPECT_NE(errno_of(access((mount / "present").c_str(), F_OK)), 0);
  EXPECT_EQ(mount.wait(), MOUNT_FAILED) << mount.process().output();
  EXPECT_TRUE(contains(mount.process().output(), "error=the volume is lost: ")) << mount.process().output();
  EXPECT_FALSE(is_mounted(mount.path()));
}

TEST(GoneServerAtStop, ALossFoundBeforeTheStopStillEndsWithAFailure) {
  const temp_dir root;
  write_file(root / "present", "x");
  standin_server server{root.path()};
  live_mount mount{server.url(), "options=rw&read_timeout=2"};
  // Nothing unsaved: only the loss can make the status a failure. The open file keeps the loop going after it.
  const unique_fd held{open((mount / "present").c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_TRUE(held);

  server.process().signal(SIGKILL);
  siginfo_t halted{};
  ASSERT_EQ(waitid(P_PID, server.process().pid(), &halted, WEXITED | WNOWAIT), 0);
  for (int call = 0; call < 2; ++call) EXPECT_NE(errno_of(access((mount / "present").c_str(), F_OK)), 0);
  ASSERT_TRUE(mount.process().wait_for_output("the volume is lost: ")) << mount.process().output();
  mount.process().signal(SIGTERM);
  EXPECT_EQ(mount.wait(), MOUNT_FAILED) << mount.process().output();
  EXPECT_FALSE(is_mounted(mount.path()));
}

TEST(GoneServerAtStop, TheMountStillEndsAndItsStatusAndLogSayWhatIsLost) {
  for (const int halt : {SIGKILL, SIGSTOP}) {
    const temp_dir root;
    standin_server server{root.path()};
    live_mount mount{server.url(), "options=rw&read_timeout=2"};
    const unique_fd file{open((mount / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
    ASSERT_EQ(write(file.get(), "pending", 7), 7);

    server.process().signal(halt);
    siginfo_t halted{};
    ASSERT_EQ(waitid(P_PID, server.process().pid(), &halted, WSTOPPED | WEXITED | WNOWAIT), 0);
    mount.process().signal(SIGTERM);
    EXPECT_EQ(mount.wait(), MOUNT_FAILED) << strsignal(halt) << '\n' << mount.process().output();
    EXPECT_TRUE(contains(mount.process().output(), "path=[/file] what was written is not stored")) << strsignal(halt);
    EXPECT_FALSE(is_mounted(mount.path())) << strsignal(halt);
  }
}

TEST(GoneServerAtStop, ASecondStopSignalEndsAStoreThatWaitsForTheServer) {
  const temp_dir root;
  standin_server server{root.path()};
  live_mount mount{server.url(), "options=rw"};
  const unique_fd file{open((mount / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
  ASSERT_EQ(write(file.get(), "pending", 7), 7);

  server.process().signal(SIGSTOP);
  siginfo_t halted{};
  ASSERT_EQ(waitid(P_PID, server.process().pid(), &halted, WSTOPPED | WNOWAIT), 0);
  mount.process().signal(SIGTERM);
  ASSERT_TRUE(mount.process().wait_for_output("call user_stop_proc"));
  // The mount is gone before the store begins.
  EXPECT_TRUE(wait_until([&] { return !is_mounted(mount.path()); }));
  mount.process().signal(SIGINT);
  EXPECT_EQ(mount.wait(), 128 + SIGINT) << mount.process().output();
}

}  // namespace
