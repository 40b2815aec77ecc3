// How a mount of the real program begins and ends.
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "libpal/os/panic.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/mount.h"
#include "support/proxies.h"
#include "support/standin.h"
#include "support/tmpfs.h"
#include "support/zbsd_relay.h"

namespace {

namespace fs = std::filesystem;

constexpr int MOUNT_FAILED = 255;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

run_result try_to_mount(const std::string& url, const std::string& dir, const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {ZBUE_PROGRAM, "-q", "-u", url, "-m", dir};
  argv.insert(argv.end(), more.begin(), more.end());
  return run_program(argv);
}

TEST(MountEnd, ASignalLeavesNoMountAndItsStatusEvenWithAFileOpen) {
  const temp_dir source;
  const std::pair<int, int> statuses[] = {{SIGTERM, 0}, {SIGINT, 0},    {SIGQUIT, 0},
                                          {SIGHUP, 0},  {SIGSEGV, 254}, {SIGABRT, 254}};
  for (const auto& [number, status] : statuses) {
    live_mount mount{source.path()};
    const unique_fd file{open((mount / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
    mount.process().signal(number);
    EXPECT_EQ(mount.wait(), status) << strsignal(number) << '\n' << mount.process().output();
    EXPECT_FALSE(is_mounted(mount.path())) << strsignal(number);
  }
}

/// The threads of a mount's process, once those that it starts with the mount are there.
std::vector<pid_t> threads_of(live_mount& mount, bool remote) {
  std::vector<pid_t> tids;
  // A remote volume's heartbeat starts once the mount is in place.
  EXPECT_TRUE(wait_until([&] { return (tids = thread_ids(mount.process().pid())).size() >= (remote ? 2U : 1U); }));
  return tids;
}

TEST(MountEnd, AStopSignalToAnyThreadStoresWhatWriteTookBeforeTheMountEnds) {
  const std::string bytes = random_bytes(1000000);
  for (const bool remote : {false, true}) {
    for (const int number : OS_STOP_SIGNALS) {
      // Each thread in turn: the request loop, a remote volume's heartbeat, and any other.
      for (size_t thread = 0, threads = 1; thread < threads; ++thread) {
        const temp_dir source;
        std::optional<standin_server> server;
        if (remote) server.emplace(source.path());
        live_mount mount{remote ? server->url() : source.path()};
        const std::vector<pid_t> tids = threads_of(mount, remote);
        threads = tids.size();
        const std::string where = std::string{remote ? "zbp " : "local "} + strsignal(number) + " to thread " +
                                  std::to_string(thread) + " of " + std::to_string(threads);

        const unique_fd file{open((mount / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
        ASSERT_EQ(write(file.get(), bytes.data(), bytes.size()), std::ssize(bytes)) << where;
        ASSERT_TRUE(signal_thread(mount.process().pid(), tids[std::min(thread, threads - 1)], number)) << where;
        EXPECT_EQ(mount.wait(), 0) << where << '\n' << mount.process().output();
        EXPECT_FALSE(is_mounted(mount.path())) << where;
        EXPECT_TRUE(read_file(source / "file") == bytes) << where;
      }
    }
  }
}

/// The one live child of this process that runs zbue, or -1.
pid_t zbue_child() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (!std::ranges::all_of(name, ::isdigit)) continue;
    // Other processes come and go meanwhile.
    const std::string stat = read_file_of_process(entry.path() / "stat");
    if (stat.empty()) continue;
    char state = 0;
    int parent = 0;
    const bool parsed = std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %c %d", &state, &parent) == 2;
    if (parsed && contains(stat, "(zbue)") && state != 'Z' && parent == getpid()) return std::stoi(name);
  }
  return -1;
}

/// Makes this process, while it lives, the parent of the daemons that its children leave.
class daemon_adopter {
 public:
  daemon_adopter() {
    EXPECT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &was_adopting_), 0);
    EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  daemon_adopter(const daemon_adopter&) = delete;
  daemon_adopter& operator=(const daemon_adopter&) = delete;
  ~daemon_adopter() { prctl(PR_SET_CHILD_SUBREAPER, was_adopting_); }

 private:
  int was_adopting_ = 0;
};

TEST(MountEnd, ADaemonStoresWhatWriteTookAtAStopSignal) {
  const daemon_adopter adopter;
  const temp_dir source;
  const mount_point dir;
  const run_result started = try_to_mount(source.path(), dir.path(), {"-d", "-r", "options=rw"});
  ASSERT_EQ(started.status, 0) << started.output;
  pid_t daemon = -1;
  ASSERT_TRUE(wait_until([&] { return (daemon = zbue_child()) > 0; }));

  const std::string bytes = random_bytes(1000000);
  const unique_fd file{open((dir / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
  ASSERT_EQ(write(file.get(), bytes.data(), bytes.size()), std::ssize(bytes));
  ASSERT_EQ(kill(daemon, SIGTERM), 0);
  int status = -1;
  ASSERT_EQ(waitpid(daemon, &status, 0), daemon);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(is_mounted(dir.path()));
  EXPECT_TRUE(read_file(source / "file") == bytes);
  // The daemon's first parent, which it has outlived.
  while (waitpid(-1, nullptr, WNOHANG) > 0) continue;
}

TEST(MountEnd, AHangUpStillStoresWhatWasWritten) {
  const temp_dir source;
  live_mount mount{source.path()};
  const unique_fd file{open((mount / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
  ASSERT_EQ(write(file.get(), "pending", 7), 7);
  mount.process().signal(SIGHUP);
  EXPECT_EQ(mount.wait(), 0);
  EXPECT_EQ(read_file(source / "file"), "pending");
}

TEST(MountStart, TakesTheDirectoryOfAKilledMountThatIsStillInUse) {
  const temp_dir source;
  write_file(source / "file", "x");
  live_mount killed{source.path()};
  const unique_fd still_open{open((killed / "file").c_str(), O_RDONLY | O_CLOEXEC)};
  killed.process().signal(SIGKILL);
  killed.wait();

  child_process again{{ZBUE_PROGRAM, "-u", source.path(), "-m", killed.path()}};
  EXPECT_TRUE(wait_until([&] { return access((killed / "file").c_str(), F_OK) == 0 || !again.running(); }));
  EXPECT_EQ(errno_of(umount(killed.path().c_str())), 0) << again.output();
  EXPECT_EQ(again.wait(), 0) << again.output();
  EXPECT_FALSE(is_mounted(killed.path()));
}

/// What the kernel shows of this process's mounts, in which the children share.
std::string mount_table() { return read_file("/proc/self/mountinfo"); }

TEST(MountStart, LeavesWhatIsMountedOnItsDirectoryAsItIs) {
  const temp_dir source;
  const mount_point parent;
  // The kernel's table writes these characters as escapes.
  const std::string odd = parent / "a b\td";
  fs::create_directory(odd);
  for (const std::string& dir : {parent.path(), odd}) {
    const tmpfs_mount covering{dir};
    write_file(dir + "/file", "kept");
    const std::string table = mount_table();
    for (const char* mode : {"-q", "-d"}) {
      const run_result result = try_to_mount(source.path(), dir, {mode});
      EXPECT_EQ(result.status, MOUNT_FAILED) << mode;
      EXPECT_TRUE(contains(result.output, "mount dir [" + dir + "] is already mounted (tmpfs)")) << result.output;
      EXPECT_EQ(mount_table(), table) << mode;
      EXPECT_EQ(read_file(dir + "/file"), "kept") << mode;
    }
  }
}

TEST(MountStart, LeavesARunningMountServing) {
  const temp_dir source, other;
  live_mount first{source.path()};
  write_file(first / "before", "written before");

  const run_result second = try_to_mount(other.path(), first.path(), {"-r", "options=rw,nonempty"});
  EXPECT_EQ(second.status, MOUNT_FAILED);
  EXPECT_TRUE(contains(second.output, "mount dir [" + first.path() + "] is already mounted (fuse")) << second.output;

  write_file(first / "after", "written after");
  EXPECT_EQ(read_file(first / "before"), "written before");
  EXPECT_EQ(read_file(source / "after"), "written after");
  EXPECT_TRUE(first.process().running()) << first.process().output();
}

TEST(MountStart, RefusesAtOnceADirectoryWhoseMountDoesNotAnswer) {
  const temp_dir source, other;
  live_mount first{source.path()};
  first.process().signal(SIGSTOP);
  child_process second{{ZBUE_PROGRAM, "-q", "-u", other.path(), "-m", first.path()}};
  const bool ended = wait_until([&] { return !second.running(); });
  first.process().signal(SIGCONT);

  EXPECT_TRUE(ended);
  EXPECT_EQ(second.wait(), MOUNT_FAILED);
  EXPECT_TRUE(contains(second.output(), "mount dir [" + first.path() + "] is already mounted (fuse"))
      << second.output();
  EXPECT_TRUE(first.process().running());
}

TEST(MountStart, RefusesAtOnceAnOverlayOfAMountThatDoesNotAnswerWhateverTheSource) {
  const temp_dir source, layers, root;
  const standin_server server{root.path()};
  live_mount lower{source.path()};
  const mount_point dir;
  // Without an upper layer the FUSE mount answers for the overlay's own directory.
  const std::string options = "lowerdir=" + lower.path() + ':' + layers.path();
  ASSERT_EQ(errno_of(mount("overlay", dir.path().c_str(), "overlay", 0, options.c_str())), 0);
  lower.process().signal(SIGSTOP);

  for (const std::string& url : {source.path(), server.url()}) {
    child_process zbue{{ZBUE_PROGRAM, "-q", "-u", url, "-m", dir.path()}};
    EXPECT_TRUE(wait_until([&] { return !zbue.running(); })) << url;
    EXPECT_EQ(zbue.wait(), MOUNT_FAILED) << url;
    EXPECT_TRUE(contains(zbue.output(), "mount dir [" + dir.path() + "] is already mounted (overlay)")) << url;
  }
  EXPECT_EQ(errno_of(umount2(dir.path().c_str(), MNT_DETACH)), 0);
  lower.process().signal(SIGCONT);
}

/// A directory in which every user may make entries and remove only their own, as in the temporary directory, inside
/// `base`, which becomes root's alone.
std::string make_shared_dir(const temp_dir& base) {
  const std::string shared = base / "shared";
  fs::permissions(base.path(), static_cast<fs::perms>(0755));
  fs::create_directory(shared);
  fs::permissions(shared, static_cast<fs::perms>(01777));
  return shared;
}

TEST(MountStart, FollowsOnlyALinkThatRootOrTheOwnerOfItsDirectoryOwns) {
  const temp_dir base, source;
  write_file(source / "file", "from the source");
  const std::string shared = make_shared_dir(base);
  const mount_point covered, target;
  const tmpfs_mount other_mount{covered.path()};
  write_file(covered / "file", "kept");

  fs::create_directory_symlink(target.path(), shared + "/rooted");
  ASSERT_TRUE(shell_succeeds("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'ln -s " + covered.path() + ' ' +
                             shared + "/planted && mkdir " + shared + "/own && ln -s " + target.path() + ' ' + shared +
                             "/own/link'"));

  const std::string table = mount_table();
  for (const std::string& refused : {shared + "/planted", shared + "/planted/below", base / "shared/./planted"}) {
    const run_result result = try_to_mount(source.path(), refused);
    EXPECT_EQ(result.status, MOUNT_FAILED) << refused;
    EXPECT_TRUE(contains(result.output, "passes [" + shared + "/planted], a link of uid 65534")) << result.output;
    EXPECT_EQ(mount_table(), table) << refused;
    EXPECT_EQ(list_names(covered.path()), std::set<std::string>{"file"}) << refused;
  }

  for (const std::string& followed : {shared + "/rooted", shared + "/own/link"}) {
    child_process zbue{{ZBUE_PROGRAM, "-q", "-u", source.path(), "-m", followed}};
    ASSERT_TRUE(wait_until([&] { return is_mounted(target.path()) || !zbue.running(); })) << followed;
    EXPECT_EQ(read_file(followed + "/file"), "from the source");
    EXPECT_TRUE(fs::is_symlink(followed));
    EXPECT_EQ(errno_of(umount2(target.path().c_str(), MNT_DETACH)), 0) << zbue.output();
    EXPECT_EQ(zbue.wait(), 0) << zbue.output();
  }
}

/// Runs a shell command as nobody.
testing::AssertionResult as_nobody(const std::string& command) {
  return shell_succeeds("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + command + "'");
}

TEST(MountStart, LandsOnTheDirectoryThatItCheckedOrNowhereWhateverTakesItsPlace) {
  const temp_dir base, root;
  const std::string shared = make_shared_dir(base);
  const mount_point target;
  write_file(target / "kept", "");
  const standin_server server{root.path()};
  // Each request waits, so the login takes a while after the directory was checked.
  zbsd_relay slow{server.port(), std::chrono::milliseconds{100}};

  const std::string dir = shared + "/mnt";
  const std::string link = "ln -s " + target.path() + " mnt";
  const std::string removed = "error=fuse_mount [" + dir + "] ";
  const std::string moved = "error=mount dir [" + dir + "] was moved while it was mounted on";
  const std::pair<std::string, std::string> cases[] = {{"rmdir mnt && " + link, removed},
                                                       {"rmdir mnt", removed},
                                                       {"mv mnt moved", moved},
                                                       {"mv mnt moved && " + link, moved}};
  for (const auto& [change, reason] : cases) {
    ASSERT_TRUE(as_nobody("mkdir " + dir));
    child_process zbue{{ZBUE_PROGRAM, "-q", "-l", "dbg", "-u", server.url(slow.port()), "-m", dir}};
    ASSERT_TRUE(zbue.wait_for_output("mdir=" + dir + "\n")) << zbue.output();
    ASSERT_TRUE(as_nobody("cd " + shared + " && " + change));

    EXPECT_EQ(zbue.wait(), MOUNT_FAILED) << change << '\n' << zbue.output();
    EXPECT_TRUE(contains(zbue.output(), reason)) << change;
    for (const std::string& place : {dir, shared + "/moved", target.path()}) {
      EXPECT_FALSE(is_mounted(place)) << change << ": " << place;
    }
    EXPECT_EQ(list_names(target.path()), std::set<std::string>{"kept"}) << change;
    ASSERT_TRUE(shell_succeeds("cd " + shared + " && rm -rf mnt moved"));
  }
}

TEST(MountStart, NeverLandsWhereALinkThatIsSwappedWithItsDirectoryPoints) {
  constexpr int RUNS = 20;
  constexpr uid_t NOBODY = 65534;
  const temp_dir base, source;
  const std::string shared = make_shared_dir(base);
  const mount_point target;
  const std::string dir = shared + "/mnt";
  const std::string link = dir + ".link";
  ASSERT_TRUE(as_nobody("mkdir " + dir + " && ln -s " + target.path() + ' ' + link));
  child_process swapper{[&] {
    if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 || setresuid(NOBODY, NOBODY, NOBODY) != 0)
      return 1;
    // A mount point cannot be renamed: it stays until the mount has gone.
    for (;;) renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  }};

  for (int run = 0; run < RUNS; ++run) {
    child_process zbue{{ZBUE_PROGRAM, "-q", "-u", source.path(), "-m", dir}};
    EXPECT_TRUE(wait_until([&] { return is_mounted(dir) || is_mounted(target.path()) || !zbue.running(); }));
    EXPECT_FALSE(is_mounted(target.path())) << run;
    if (is_mounted(dir)) {
      // Once it answers, it has taken note of where it is.
      struct stat status {};
      EXPECT_EQ(errno_of(stat(dir.c_str(), &status)), 0);
      EXPECT_EQ(errno_of(umount2(dir.c_str(), MNT_DETACH)), 0);
      EXPECT_EQ(zbue.wait(), 0) << zbue.output();
    } else {
      EXPECT_EQ(zbue.wait(), MOUNT_FAILED) << zbue.output();
    }
  }
  EXPECT_TRUE(list_names(target.path()).empty());
}

TEST(MountStart, ADaemonsParentEndsOnceTheMountIsInPlace) {
  const daemon_adopter adopter;
  const temp_dir source, parent;
  write_file(source / "file", "x");
  const std::string dir = parent / "made/on/demand";

  const run_result started = try_to_mount(source.path(), dir, {"-d"});
  EXPECT_EQ(started.status, 0) << started.output;
  EXPECT_EQ(read_file(dir + "/file"), "x");

  ASSERT_EQ(errno_of(umount2(dir.c_str(), MNT_DETACH)), 0);
  for (int status = 0; wait(&status) > 0;) EXPECT_EQ(status, 0);
}

/// Whether a process spends its time running, as one that spins does.
bool is_busy(pid_t pid) {
  const auto cpu_ticks = [&] {
    const std::string stat = read_file_of_process("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return 0L;
    std::istringstream fields{stat.substr(stat.rfind(')') + 2)};
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
  };
  const long before = cpu_ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds{200});
  return cpu_ticks() - before > 10;
}

TEST(MountStart, AStopToADaemonsParentEndsTheWholeStartAtAnyMoment) {
  constexpr int DELAY_STEP_US = 60;
  constexpr int MAX_DELAY_US = 900;
  const daemon_adopter adopter;
  const temp_dir source;
  int stopped = 0;
  for (int delay_us = 0; delay_us <= MAX_DELAY_US; delay_us += DELAY_STEP_US) {
    const std::string where = std::to_string(delay_us) + " us after the mount";
    const mount_point dir, bound;
    child_process parent{{ZBUE_PROGRAM, "-q", "-d", "-u", source.path(), "-m", dir.path()}};
    const auto deadline = std::chrono::steady_clock::now() + TEST_DEADLINE;
    while (!is_mounted(dir.path()) && parent.running() && std::chrono::steady_clock::now() < deadline) continue;
    // So that the connection outlives a detach of the directory.
    ASSERT_EQ(errno_of(mount(dir.path().c_str(), bound.path().c_str(), nullptr, MS_BIND, nullptr)), 0) << where;
    for (const auto now = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - now < std::chrono::microseconds{delay_us};) {
      continue;
    }
    parent.signal(SIGTERM);
    const int status = parent.wait();

    // Either the stop came first, and nothing is left of the start, or the daemon was ready, and serves.
    pid_t daemon = zbue_child();
    if (status == MOUNT_FAILED) {
      ++stopped;
      EXPECT_TRUE(contains(parent.output(), "stopped before the daemon was ready")) << where;
      EXPECT_FALSE(is_mounted(dir.path())) << where;
      EXPECT_TRUE(wait_until([&] { return (daemon = zbue_child()) < 0; })) << where;
    } else {
      EXPECT_EQ(status, 0) << where << '\n' << parent.output();
      EXPECT_TRUE(is_mounted(dir.path())) << where;
      EXPECT_FALSE(daemon > 0 && is_busy(daemon)) << where;
      EXPECT_EQ(errno_of(umount2(dir.path().c_str(), MNT_DETACH)), 0) << where;
    }
    EXPECT_EQ(errno_of(umount2(bound.path().c_str(), MNT_DETACH)), 0) << where;
    EXPECT_TRUE(wait_until([&] { return zbue_child() < 0; })) << where;
    while (waitpid(-1, nullptr, WNOHANG) > 0) continue;
  }
  // Most stops come before the daemon is ready.
  EXPECT_GT(stopped, 0);
}

TEST(MountStart, AFailureSaysWhyAlsoForADaemon) {
  const temp_dir source, other;
  const mount_point dir, occupied;
  write_file(occupied / "file", "");
  fs::create_directory_symlink(source.path(), other / "link");
  write_file(other / "damaged.zip", random_bytes(1000));

  const struct {
    std::string url, dir;
    const char* reason;
  } cases[] = {
      {source / "none", dir.path(), "No such file or directory"},
      {"zpb://host" + source.path(), dir.path(), "unsupported scheme [zpb]"},
      {"MEM://0x1000_100?mount_fs=physfs", dir.path(), "unsupported scheme [mem]"},
      {other / "damaged.zip", dir.path(), "error=unsupported"},
      {"file://otherhost" + (other / "damaged.zip"), dir.path(), "error=unsupported host [otherhost]"},
      {source.path(), "", "need mount dir"},
      {source.path(), occupied / "file/below", "error=Permission denied"},
      {source.path(), occupied.path(), "error=fuse_mount"},
      {source.path() + "?options=rw,nonsense", dir.path(), "unknown option `nonsense'"},
      {source.path(), source.path(), "one inside the other"},
      {source.path(), other / "link/new", "one inside the other"},
      {source.path(), other / ("new/../link/new"), "one inside the other"},
  };
  for (const auto& row : cases) {
    for (const char* mode : {"-q", "-d"}) {
      const run_result result = try_to_mount(row.url, row.dir, {mode});
      EXPECT_EQ(result.status, MOUNT_FAILED) << row.reason << mode;
      EXPECT_TRUE(contains(result.output, row.reason));
      EXPECT_FALSE(is_mounted(dir.path()) || is_mounted(occupied.path()));
    }
  }
}

TEST(MountStart, NeverUnmountsOrCoversTheDiskThatHoldsItsSource) {
  const tmpfs_dir disk{"size=1m"};
  fs::create_directory(disk / "data");
  // What is mounted there is refused before it is looked at, even when it holds the source.
  EXPECT_TRUE(contains(try_to_mount(disk / "data", disk.path(), {"-r", "options=nonempty"}).output,
                       "mount dir [" + disk.path() + "] is already mounted (tmpfs)"));
  EXPECT_TRUE(fs::exists(disk / "data"));
}

TEST(MountStart, FindsASessionByName) {
  const temp_dir source, conf;
  write_file(source / "file", "x");
  write_file(conf / "zb_client.ini", "[session/here]\nprot=loc\n");
  const live_mount mount{"///here" + source.path(), "", {}, {"ZB_ENV_CONF_DIR=" + conf.path()}};
  EXPECT_EQ(read_file(mount / "file"), "x");
}

TEST(MountLog, NeverHoldsAPassword) {
  const mount_point dir;
  const std::string host = "127.0.0.1:" + std::to_string(free_port());
  for (const std::string scheme : {"zbp", "ftp", "zpb"}) {
    const std::string url = scheme + "://user:hush1@" + host + "/dir?proxy_url=socks5://user:hush2@" + host;
    const run_result result =
        run_program({ZBUE_PROGRAM, "-l", "verb", "-u", url, "-m", dir.path()}, {"ZB_LOG_LEVEL=verb"});
    EXPECT_TRUE(contains(result.output, "turl=[" + scheme + "://user:"));
    EXPECT_FALSE(contains(result.output, "hush"));
  }
}

/// What any user sees of a process's arguments.
std::string arguments_of(pid_t pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::ranges::replace(text, '\0', ' ');
  return text;
}

TEST(MountStart, ShowsNoPasswordInItsArguments) {
  const daemon_adopter adopter;
  const temp_dir root;
  const standin_server server{root.path()};
  const proxy_server proxy{proxy_kind::socks5, "carol", "proxy-pw"};
  const std::string shown =
      std::string{standin_server::USER} + ':' + std::string(std::strlen(standin_server::PASSWORD), '*') + '@';

  const auto expect_hidden_and_serving = [&](pid_t pid, const std::string& dir, const std::string& name) {
    const std::string arguments = arguments_of(pid);
    EXPECT_TRUE(contains(arguments, shown)) << arguments;
    EXPECT_FALSE(contains(arguments, standin_server::PASSWORD) || contains(arguments, "proxy-pw")) << arguments;
    write_file(dir + '/' + name, name);
    EXPECT_EQ(read_file(root / name), name);
  };

  {
    live_mount mount{server.url()};
    expect_hidden_and_serving(mount.process().pid(), mount.path(), "foreground");
  }
  {
    live_mount mount{server.url(), "options=rw&proxy_url=" + proxy.url()};
    expect_hidden_and_serving(mount.process().pid(), mount.path(), "proxied");
    EXPECT_TRUE(proxy.wait_for_target(server.port()));
  }
  {
    const mount_point dir;
    const std::string command = "mount " + server.url() + "?options=rw&fuse_mount_point=" + dir.path();
    child_process console{{ZBUE_PROGRAM, "-q", "-e", command}};
    ASSERT_TRUE(wait_until([&] { return is_mounted(dir.path()) || !console.running(); })) << console.output();
    expect_hidden_and_serving(console.pid(), dir.path(), "console");
    EXPECT_EQ(errno_of(umount2(dir.path().c_str(), MNT_DETACH)), 0);
    EXPECT_EQ(console.wait(), 0) << console.output();
  }
  {
    const mount_point dir;
    const run_result started = try_to_mount(server.url(), dir.path(), {"-d", "-r", "options=rw"});
    ASSERT_EQ(started.status, 0) << started.output;
    pid_t daemon = -1;
    ASSERT_TRUE(wait_until([&] { return (daemon = zbue_child()) > 0; }));
    expect_hidden_and_serving(daemon, dir.path(), "daemon");
    EXPECT_EQ(errno_of(umount2(dir.path().c_str(), MNT_DETACH)), 0);
    int status = -1;
    ASSERT_EQ(waitpid(daemon, &status, 0), daemon);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    while (waitpid(-1, nullptr, WNOHANG) > 0) continue;
  }
}

TEST(MountLog, HasALineForEachRequestButCallsOnlyRealFailuresErrors) {
  const temp_dir source;
  fs::create_directories(source / "dir/sub");
  const std::string requests = " && mkdir new; ls . none; rmdir dir; getfattr -n user.none new; mv -T new dir";

  live_mount quiet{source.path()};
  run_shell("cd " + quiet.path() + requests);
  const std::string errors = quiet.process().output();
  EXPECT_TRUE(contains(errors, "from=[/new] to=[/dir] time=[N/A] eno=-125 [Directory not empty]"));
  EXPECT_EQ(std::ranges::count(errors, '\n'), 1) << errors;

  live_mount detailed{source.path(), "debug=3", {"-l", "dbg"}};
  run_shell("cd " + detailed.path() + requests);
  for (const char* part : {" ms] eno=0 [ok]", " ms] eno=-102 [", "name=dir\n", "sd_nlink=", "opts.options=ro"}) {
    EXPECT_TRUE(contains(detailed.process().output(), part));
  }
}

TEST(LocalMount, NeverFollowsALinkIntoItself) {
  const temp_dir source;
  const live_mount mount{source.path()};
  fs::create_symlink(mount / "target", mount / "link");
  write_file(mount / "link", "through the link");

  EXPECT_EQ(list_names(mount.path()), (std::set<std::string>{"link", "target"}));
  const unique_fd link{open((mount / "link").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  struct statfs facts {};
  EXPECT_EQ(errno_of(fstatfs(link.get(), &facts)), 0);
  EXPECT_EQ(errno_of(faccessat(AT_FDCWD, (mount / "link").c_str(), R_OK, AT_SYMLINK_NOFOLLOW)), 0);
  EXPECT_EQ(read_file(source / "target"), "through the link");
}

TEST(LocalMount, RefusesWithTheErrnoOfItsDirectory) {
  const temp_dir source;
  write_file(source / "file", "");
  fs::permissions(source / "file", static_cast<fs::perms>(0644));
  const live_mount mount{source.path()};
  for (const std::string& dir : {source.path(), mount.path()}) {
    EXPECT_EQ(errno_of(access((dir + "/file").c_str(), X_OK)), EACCES) << dir;
  }
}

TEST(LocalMount, TakesDirectIoOfAnyAlignmentAndWritesInLargePieces) {
  const temp_dir source;
  live_mount mount{source.path(), "options=rw", {"-l", "verb"}};
  EXPECT_TRUE(shell_succeeds("dd if=/dev/zero bs=1001 count=3 oflag=direct of=" + mount / "direct"));
  EXPECT_EQ(fs::file_size(source / "direct"), 3003U);

  write_file(mount / "large", std::string(65536, 'x'));
  EXPECT_TRUE(contains(mount.process().output(), "path=/large off=0 len=65536x ret=65536"));
}

TEST(LocalMount, BuffersOfSmallFilesCostOnlyWhatTheyHold) {
  constexpr int FILES = 32;
  constexpr long BUFFER_KIB = 2048;
  const temp_dir source;
  for (int i = 0; i < FILES; ++i) write_file(source / std::to_string(i), "small");
  live_mount mount{source.path(), "options=rw", {"-l", "crit"}};
  const auto data_kib = [&] {
    mount.wait_for_releases();
    const std::string status = read_file("/proc/" + std::to_string(mount.process().pid()) + "/status");
    return std::stol(status.substr(status.find("RssAnon:") + 8));
  };

  const long before = data_kib();
  std::vector<unique_fd> open_files;
  for (int i = 0; i < FILES; ++i) {
    const std::string path = mount / std::to_string(i);
    unique_fd& reader = open_files.emplace_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char bytes[16];
    ASSERT_EQ(read(reader.get(), bytes, sizeof bytes), 5);
    const unique_fd& writer = open_files.emplace_back(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_EQ(write(writer.get(), "more", 4), 4);
  }
  // Each handle has a buffer of BUFFER_KIB by now. A sanitizer marks every byte of it.
  EXPECT_TRUE(SANITIZED || data_kib() - before < FILES * BUFFER_KIB / 8);
}

TEST(LocalMount, AppliesTheOptionsOfTheLibraryThatTheKernelDoesNotTake) {
  const temp_dir source;
  write_file(source / "file", "x");
  fs::permissions(source / "file", static_cast<fs::perms>(0644));
  const struct {
    const char* options;
    unsigned mode;
    uid_t uid;
    gid_t gid;
  } cases[] = {{"rw", 0644, 0, 0}, {"rw,umask=0077", 0700, 0, 0}, {"ro,uid=4321,gid=99", 0644, 4321, 99}};
  for (const auto& row : cases) {
    const live_mount mount{source.path(), std::string{"options="} + row.options};
    struct stat status {};
    ASSERT_EQ(stat((mount / "file").c_str(), &status), 0) << row.options;
    EXPECT_EQ(status.st_mode & 07777, row.mode) << row.options;
    EXPECT_EQ(status.st_uid, row.uid) << row.options;
    EXPECT_EQ(status.st_gid, row.gid) << row.options;
  }
}

TEST(LocalMount, LetsOtherUsersInOnlyWithAllowOther) {
  const temp_dir source;
  fs::permissions(source.path(), fs::perms::all);
  const std::pair<std::string, int> cases[] = {{"ro", EACCES}, {"allow_root", EACCES}, {"allow_other", 0}};
  for (const auto& [options, eno] : cases) {
    const live_mount mount{source.path(), "options=" + options};
    const auto list_as_user = [&] { return setuid(4321) < 0 ? -1 : errno_of(open(mount.path().c_str(), O_RDONLY)); };
    EXPECT_EQ(run_forked(list_as_user).status, eno) << options;
  }
}

/// Makes a directory of new names through the mount, then has the kernel forget them: behind the mount a file takes
/// the directory's name, and once the kernel looks again it drops the directory with what it held.
void look_up_and_forget(const live_mount& mount, const std::string& source, int round, int names) {
  const std::string dir = "d" + std::to_string(round);
  ASSERT_EQ(errno_of(mkdir((mount / dir).c_str(), 0755)), 0) << round;
  for (int name = 0; name < names; ++name) write_file(mount / (dir + '/' + std::to_string(name)), "");
  fs::remove_all(source + '/' + dir);
  write_file(source + '/' + dir, "");
  const auto seen_as_file = [&] {
    struct stat status {};
    return lstat((mount / dir).c_str(), &status) == 0 && S_ISREG(status.st_mode);
  };
  ASSERT_TRUE(wait_until(seen_as_file)) << round;
}

TEST(LocalMount, RemembersForgottenNodesOnlyForTheTimeThatRememberGives) {
  constexpr int NAMES = 1000;
  constexpr int WINDOW = 5;
  const temp_dir source;
  // AddressSanitizer would hold freed memory back, which looks like growth.
  live_mount mount{source.path(), "options=rw,remember=1", {"-l", "crit"}, {"ASAN_OPTIONS=quarantine_size_mb=0"}};
  const pid_t zbue = mount.process().pid();

  // Each round adds what the library remembers of its names, until it cleans its cache, once a minute.
  std::vector<size_t> kib{private_memory_kib(zbue)};
  for (int round = 0; round < WINDOW; ++round) {
    look_up_and_forget(mount, source.path(), round, NAMES);
    kib.push_back(private_memory_kib(zbue));
  }
  const size_t growth = kib.back() - kib.front();
  ASSERT_GT(growth, 0U);
  const auto window_grows = [&] {
    look_up_and_forget(mount, source.path(), static_cast<int>(kib.size()), NAMES);
    kib.push_back(private_memory_kib(zbue));
    const size_t before = kib[kib.size() - 1 - WINDOW];
    return kib.back() > before && kib.back() - before > growth / 4;
  };
  EXPECT_TRUE(wait_until([&] { return !window_grows(); }, std::chrono::minutes{2}))
      << "private memory, KiB, round by round: " << testing::PrintToString(kib);
}

}  // namespace
