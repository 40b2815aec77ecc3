// How a mount of the real program ends at a stop signal or a forced unmount, at whatever moment they come.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "libpal/os/panic.h"
#include "libpal/os/time.h"
#include "support/expect.h"
#include "support/mount.h"
#include "support/standin.h"
#include "support/tmpfs.h"
#include "support/zbsd_relay.h"

namespace {

constexpr int MOUNT_FAILED = 255;
constexpr int SIGNAL_STATUS_BASE = 128;
/// More than a mount's write buffer takes, and more than the small tmpfs below can hold.
constexpr size_t UNSTORABLE_SIZE = 200000;

/// A stopped server still takes connections, and answers nothing.
void freeze(standin_server& server) {
  server.process().signal(SIGSTOP);
  siginfo_t halted{};
  ASSERT_EQ(waitid(P_PID, server.process().pid(), &halted, WSTOPPED | WNOWAIT), 0);
}

/// The threads of a remote mount's process, once its heartbeat runs.
std::vector<pid_t> threads_of(live_mount& mount) {
  std::vector<pid_t> tids;
  EXPECT_TRUE(wait_until([&] { return (tids = thread_ids(mount.process().pid())).size() >= 2; }));
  return tids;
}

/// Writes bytes that the mount takes into its buffer, and holds the file open.
unique_fd write_pending(const std::string& path, const std::string& bytes) {
  unique_fd file{open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
  EXPECT_EQ(write(file.get(), bytes.data(), bytes.size()), std::ssize(bytes)) << path;
  return file;
}

TEST(FrozenServer, TheFirstStopSignalToAnyThreadTakesTheMountAwayAndASecondEndsTheProcess) {
  const struct {
    int first;
    size_t thread;
    int second;
  } cases[] = {{SIGHUP, 1, SIGINT}, {SIGINT, 0, SIGTERM}, {SIGQUIT, 1, SIGHUP}, {SIGTERM, 0, SIGINT}};
  for (const auto& [first, thread, second] : cases) {
    const temp_dir root;
    standin_server server{root.path()};
    live_mount mount{server.url()};
    const std::vector<pid_t> tids = threads_of(mount);
    ASSERT_LT(thread, tids.size());
    const unique_fd file = write_pending(mount / "file", "pending");
    freeze(server);

    ASSERT_TRUE(signal_thread(mount.process().pid(), tids[thread], first));
    // The store that follows waits for the server, but the mount is gone before it begins.
    EXPECT_TRUE(wait_until([&] { return !is_mounted(mount.path()); })) << strsignal(first);
    mount.process().signal(second);
    EXPECT_EQ(mount.wait(), SIGNAL_STATUS_BASE + second) << strsignal(first) << '\n' << mount.process().output();
    EXPECT_FALSE(is_mounted(mount.path())) << strsignal(first);
  }
}

/// Whether a process waits for the answer of a FUSE request, or for a page of the cache that one is to fill.
bool waits_for_fuse(pid_t pid) {
  const std::string where = read_file("/proc/" + std::to_string(pid) + "/wchan");
  return contains(where, "fuse") || contains(where, "request_wait_answer") || contains(where, "folio_wait");
}

TEST(FrozenServer, TwoStopSignalsDuringAWaitingRequestLeaveNoMountAndAnAnsweredCaller) {
  const temp_dir root;
  write_file(root / "file", "");
  standin_server server{root.path()};
  live_mount mount{server.url()};
  freeze(server);
  child_process caller{{"stat", mount / "file"}};
  ASSERT_TRUE(wait_until([&] { return waits_for_fuse(caller.pid()); })) << caller.output();

  mount.process().signal(SIGTERM);
  EXPECT_TRUE(wait_until([&] { return !is_mounted(mount.path()); }));
  mount.process().signal(SIGTERM);
  EXPECT_EQ(mount.wait(), SIGNAL_STATUS_BASE + SIGTERM) << mount.process().output();
  EXPECT_FALSE(is_mounted(mount.path()));
  // It is told that the connection went.
  EXPECT_EQ(caller.wait(), EXIT_FAILURE) << caller.output();
}

/// A child that reads a byte of an open file, and fails when the read does.
child_process read_in_child(const unique_fd& file) {
  return child_process{[&file] {
    char byte = 0;
    return read(file.get(), &byte, 1) == 1 ? 0 : 1;
  }};
}

TEST(FrozenServer, AStopWithNothingUnsavedEndsWithinTheReadTimeOutOfTheRequestInFlight) {
  constexpr int READ_TIMEOUT_MS = 3000;
  const temp_dir root;
  write_file(root / "file", "bytes");
  standin_server server{root.path()};
  live_mount mount{server.url(), "options=rw&read_timeout=3"};
  const unique_fd file{open((mount / "file").c_str(), O_RDONLY | O_CLOEXEC)};
  freeze(server);
  child_process reader = read_in_child(file);
  ASSERT_TRUE(wait_until([&] { return waits_for_fuse(reader.pid()); }));

  const os_deadline within{READ_TIMEOUT_MS + 1000};
  mount.process().signal(SIGTERM);
  EXPECT_EQ(mount.wait(), 0) << mount.process().output();
  EXPECT_FALSE(within.expired()) << mount.process().output();
  EXPECT_FALSE(is_mounted(mount.path()));
  EXPECT_EQ(reader.wait(), 1);
}

TEST(TricklingServer, AStopWithNothingUnsavedEndsARequestWhoseReplyNeverFallsSilentForTheReadTimeOut) {
  const temp_dir root;
  write_file(root / "file", random_bytes(100000));
  standin_server server{root.path()};
  zbsd_relay relay{server.port()};
  live_mount mount{server.url(relay.port()), "options=rw&read_timeout=2"};
  const unique_fd file{open((mount / "file").c_str(), O_RDONLY | O_CLOEXEC)};
  // The reply comes a byte at a time, one every 25 ms: it would take most of an hour.
  relay.throttle(1);
  child_process reader = read_in_child(file);
  ASSERT_TRUE(wait_until([&] { return waits_for_fuse(reader.pid()); }));

  mount.process().signal(SIGTERM);
  EXPECT_EQ(mount.wait(), 0) << mount.process().output();
  // Else the reader, and the relay, would wait for the rest of that hour.
  if (mount.process().running()) mount.process().signal(SIGKILL);
  EXPECT_FALSE(is_mounted(mount.path()));
  EXPECT_EQ(reader.wait(), 1);
}

TEST(StopSignal, RecoversALostRequestOnlyWhileBytesAreUnsaved) {
  for (const bool unsaved : {false, true}) {
    const temp_dir root;
    write_file(root / "file", "bytes");
    standin_server server{root.path()};
    zbsd_relay relay{server.port()};
    live_mount mount{server.url(relay.port()), "options=rw"};
    const unique_fd file{open((mount / "file").c_str(), O_RDONLY | O_CLOEXEC)};
    const unique_fd pending = write_pending(mount / "pending", unsaved ? "pending" : "");

    // The reply to the read is held back, and dropped with its connection once the stop has come.
    relay.cut_next(cut_point::after_request, wire::PREAD_KIND);
    relay.freeze();
    child_process reader = read_in_child(file);
    ASSERT_TRUE(wait_until([&] { return waits_for_fuse(reader.pid()); }));
    mount.process().signal(SIGTERM);
    ASSERT_TRUE(mount.process().wait_for_output("call user_stop_proc"));
    relay.thaw();

    EXPECT_EQ(mount.wait(), 0) << mount.process().output();
    EXPECT_EQ(reader.wait(), unsaved ? 0 : 1) << unsaved;
    EXPECT_EQ(read_file(root / "pending"), unsaved ? "pending" : "");
    EXPECT_EQ(relay.cuts(), 1U);
  }
}

TEST(FrozenServer, AStopSignalWhileTheMountIsMadeEndsItWithNothingMounted) {
  const temp_dir root;
  standin_server server{root.path()};
  freeze(server);
  const mount_point dir;
  child_process zbue{{ZBUE_PROGRAM, "-q", "-l", "verb", "-u", server.url(), "-m", dir.path()}};
  ASSERT_TRUE(zbue.wait_for_output("drv=zbsd")) << zbue.output();

  zbue.signal(SIGTERM);
  EXPECT_EQ(zbue.wait(), 0) << zbue.output();
  EXPECT_TRUE(contains(zbue.output(), "stopped before the mount was in place"));
  EXPECT_FALSE(is_mounted(dir.path()));
}

/// Sends `second` to a process `delay` after `first`, as a script's two kill commands would.
void signal_twice(pid_t pid, int first, int second, std::chrono::microseconds delay) {
  kill(pid, first);
  for (const auto sent = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - sent < delay;) continue;
  kill(pid, second);
}

TEST(StopSignal, ASecondOneAtAnyMomentOfTheFirstsDetachLeavesNoMount) {
  constexpr int DELAY_STEP_US = 50;
  constexpr int MAX_DELAY_US = 300;
  for (const bool remote : {false, true}) {
    const temp_dir root;
    std::optional<standin_server> server;
    if (remote) server.emplace(root.path());
    for (const int second : OS_STOP_SIGNALS) {
      for (int delay_us = 0; delay_us <= MAX_DELAY_US; delay_us += DELAY_STEP_US) {
        const std::string where = std::string{remote ? "zbp, " : "local, "} + strsignal(second) + " after " +
                                  std::to_string(delay_us) + " us";
        live_mount mount{remote ? server->url() : root.path()};
        // A remote mount's heartbeat is a second thread for the signals to come to.
        ASSERT_TRUE(wait_until([&] { return thread_ids(mount.process().pid()).size() >= (remote ? 2U : 1U); }));
        signal_twice(mount.process().pid(), SIGTERM, second, std::chrono::microseconds{delay_us});
        // The kernel takes two waiting signals lowest number first.
        const int status = mount.wait();
        EXPECT_TRUE(status == 0 || status == SIGNAL_STATUS_BASE + SIGTERM || status == SIGNAL_STATUS_BASE + second)
            << where << ": " << status;
        ASSERT_FALSE(is_mounted(mount.path())) << where << '\n' << mount.process().output();
      }
    }
  }
}

TEST(StopSignal, NeverTakesDownAMountThatSomeoneMadeOverOurs) {
  const temp_dir source;
  live_mount mount{source.path()};
  const tmpfs_mount over{mount.path()};
  write_file(mount / "on top", "");

  mount.process().signal(SIGTERM);
  EXPECT_EQ(mount.wait(), 0) << mount.process().output();
  EXPECT_TRUE(std::filesystem::exists(mount / "on top"));
}

/// The control files of the kernel's FUSE connections, mounted where only this process and its children see them.
class fuse_connections {
 public:
  static constexpr const char* DIR = "/sys/fs/fuse/connections";

  fuse_connections() {
    EXPECT_TRUE(has_private_mounts());
    mounted_ = has_private_mounts() && mount("fusectl", DIR, "fusectl", 0, nullptr) == 0;
    EXPECT_TRUE(mounted_) << std::strerror(errno);
  }
  fuse_connections(const fuse_connections&) = delete;
  fuse_connections& operator=(const fuse_connections&) = delete;
  ~fuse_connections() {
    if (mounted_) {
      EXPECT_EQ(umount2(DIR, MNT_DETACH), 0) << std::strerror(errno);
    }
  }

  /// Ends the connection of the FUSE mount on `dir`, as its owner could do with any mount.
  static void abort(const std::string& dir) {
    std::istringstream table{read_file("/proc/self/mountinfo")};
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields{line};
      std::string id, parent, device, root, point;
      fields >> id >> parent >> device >> root >> point;
      if (point == dir) return write_file(std::string{DIR} + '/' + device.substr(device.find(':') + 1) + "/abort", "1");
    }
    ADD_FAILURE() << dir << " is not mounted";
  }

 private:
  bool mounted_ = false;
};

TEST(ForcedUnmount, LeavesNoMountAndAStatusThatSaysWhetherBytesWereLost) {
  const fuse_connections connections;
  for (const bool by_abort_file : {false, true}) {
    for (const bool lost : {false, true}) {
      const std::string where = std::string{by_abort_file ? "abort file" : "umount -f"} + (lost ? ", lost" : "");
      const temp_dir roomy;
      std::optional<tmpfs_dir> small;
      if (lost) small.emplace("size=64k");
      const std::string source = lost ? small->path() : roomy.path();
      live_mount mount{source};
      const std::string bytes = random_bytes(lost ? UNSTORABLE_SIZE : 1000);
      const unique_fd file = write_pending(mount / "file", bytes);

      if (by_abort_file) {
        fuse_connections::abort(mount.path());
      } else {
        // The file held open keeps the kernel from unmounting, once it has ended the connection.
        EXPECT_FALSE(shell_succeeds("umount -f " + mount.path())) << where;
      }
      EXPECT_EQ(mount.wait(), lost ? MOUNT_FAILED : 0) << where << '\n' << mount.process().output();
      EXPECT_FALSE(is_mounted(mount.path())) << where;
      if (!lost) {
        EXPECT_EQ(read_file(source + "/file"), bytes) << where;
      }
    }
  }
}

TEST(ConsoleMount, AStopSignalWithBytesLostEndsTheConsoleWithTheMountsStatusAndNamesTheFiles) {
  const tmpfs_dir small{"size=64k"};
  const mount_point dir;
  const temp_dir scripts;
  const std::string command = "mount " + small.path() + "?fuse_mount_point=" + dir.path() + "&options=rw";
  write_file(scripts / "script", command + "\necho never\n");
  // With -e the log does not go to the console.
  const struct {
    std::vector<std::string> argv;
    bool logs;
  } consoles[] = {
      {{"/bin/sh", "-c", std::string{"exec "} + ZBUE_PROGRAM + " -q < " + scripts / "script"}, true},
      {{ZBUE_PROGRAM, "-q", "-e", command + "; echo never"}, false},
  };
  for (const auto& [console, logs] : consoles) {
    child_process zbue{console};
    ASSERT_TRUE(wait_until([&] { return is_mounted(dir.path()); })) << zbue.output();
    const unique_fd file = write_pending(dir / "file", random_bytes(UNSTORABLE_SIZE));

    zbue.signal(SIGTERM);
    EXPECT_EQ(zbue.wait(), MOUNT_FAILED) << console.back() << '\n' << zbue.output();
    EXPECT_TRUE(contains(zbue.output(), "error: what was written to [/file] is not stored log_file="));
    if (logs) {
      EXPECT_TRUE(contains(zbue.output(), "path=[/file] what was written is not stored"));
    }
    EXPECT_FALSE(contains(zbue.output(), "never"));
    EXPECT_FALSE(is_mounted(dir.path()));
  }
}

}  // namespace
