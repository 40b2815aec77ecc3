#include "libpal/os/process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <vector>

#include "libpal/basic/limits.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/daemon.h"
#include "libpal/os/panic.h"
#include "libpal/os/privileges.h"
#include "libpal/os/proc.h"
#include "libpal/string/bounded.h"
#include "libpal/tframe/app_info.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

struct capture {
  int result;
  std::string out;
  std::string err;
};

capture run_captured(const char* command, os_popen_method method = OS_POPEN_SHELL) {
  char* out = nullptr;
  char* err = nullptr;
  const int result = os_popen_capture(command, method, &out, &err);
  return {result, os_text{out}.get(), os_text{err}.get()};
}

TEST(Process, CapturesBothStreamsAndTheResult) {
  const struct {
    const char* command;
    os_popen_method method;
    capture expected;
  } cases[] = {
      {"printf x; printf y >&2; exit 7", OS_POPEN_SHELL, {7, "x", "y"}},
      {"kill -TERM $$", OS_POPEN_SHELL, {SIGTERM, "", ""}},
      {"printf %s-%s 'a b' $HOME|", OS_POPEN_ARGV, {0, "a b-$HOME|", ""}},
      {"no-such-program", OS_POPEN_ARGV, {ENOENT, "", ""}},
      {"", OS_POPEN_ARGV, {ENOENT, "", ""}},
  };
  for (const auto& c : cases) {
    const capture got = run_captured(c.command, c.method);
    EXPECT_EQ(std::tie(got.result, got.out, got.err), std::tie(c.expected.result, c.expected.out, c.expected.err))
        << c.command;
  }
  EXPECT_EQ(os_system("exit 3"), 3);
}

TEST(Process, ChildThatFillsItsErrorPipeFirstStillEnds) {
  const capture got = run_captured("yes | head -c 300000 >&2; yes | head -c 200000");
  EXPECT_EQ(got.err.size(), 300000U);
  EXPECT_EQ(got.out.size(), 200000U);
}

TEST(Process, ChildInheritsNoHighDescriptorAndNoIgnoredSigpipe) {
  const unique_fd high{fcntl(STDIN_FILENO, F_DUPFD, 700)};
  ASSERT_TRUE(high);
  const scoped_signal ignored{SIGPIPE, SIG_IGN};
  EXPECT_EQ(run_captured("test -e /proc/self/fd/700").result, 1);
  EXPECT_EQ(run_captured("kill -PIPE $$").result, SIGPIPE);
}

/// Where the stop hook tells which process ran it.
int hook_report_fd = -1;

void report_stop(int /*signo*/) { static_cast<void>(!write(hook_report_fd, "x", 1)); }

TEST(Process, ChildRunsNoneOfTheHandlersOfItsParent) {
  constexpr int CHILDREN = 20;
  const run_result run = run_forked([] {
    int report[2];
    if (pipe2(report, O_NONBLOCK) != 0) return 100;
    hook_report_fd = report[1];
    g_app.user_stop_proc = report_stop;
    os_panic_init();
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);

    // The signal comes while the child has yet to start its program.
    for (int child = 0; child < CHILDREN; ++child) {
      const os_perrno_ptr started{os_popen("exit 0", "r")};
      if (!started) return 101;
      kill(started->pid, SIGTERM);
      if (os_perrno_wait(started.get(), 5000) < 0) return 102;
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    if (sigismember(&after, SIGTERM) != sigismember(&before, SIGTERM)) return 103;

    raise(SIGTERM);
    char marks[CHILDREN + 2];
    // The status counts the children that ran the hook; this process runs it once.
    const ssize_t runs = read(report[0], marks, sizeof marks);
    return runs < 1 ? 99 : static_cast<int>(runs - 1);
  });
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST(Process, CapturesWhenTheStandardStreamsAreClosed) {
  const run_result run = run_forked([] {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) close(fd);
    const capture got = run_captured("printf x; printf y >&2");
    return got.out + got.err == "xy" ? 0 : 1;
  });
  EXPECT_EQ(run.status, 0);
}

TEST(Process, WritesToAChildAndWaitsWithATimeOut) {
  EXPECT_EQ(os_popen("true", "rw"), nullptr);
  EXPECT_EQ(errno, EINVAL);

  const os_perrno_ptr child{os_popen("read code; echo got $code >&2; exit $code", "w")};
  ASSERT_TRUE(child);
  EXPECT_EQ(os_perrno_wait(child.get(), 0), -1);
  EXPECT_FALSE(child->done);
  ASSERT_EQ(write(child->data_fd, "5\n", 2), 2);
  EXPECT_STREQ(os_text{os_perrno_read_err(child.get())}.get(), "got 5\n");
  EXPECT_EQ(os_perrno_wait(child.get(), 60000), 5);
  EXPECT_EQ(os_perrno_get(child.get()), 5);
}

TEST(Process, DescribesFindsAndKillsARunningProgram) {
  child_process child{{"/bin/sh", "-c", "kill -STOP $$", "a\"\\"}};
  char text[PL_MAX_PATH];
  ASSERT_TRUE(wait_until([&] { return os_proc_cmdline(child.pid(), text, sizeof text) == 0 && text[1] == 'b'; }));
  EXPECT_STREQ(text, R"(/bin/sh -c "kill -STOP $$" "a\"\\")");
  ASSERT_EQ(os_proc_exe(child.pid(), text), 0);
  EXPECT_TRUE(std::filesystem::equivalent(text, "/bin/sh"));

  vec_u32* const shells = os_proc_find_by_exe("sh");
  ASSERT_NE(shells, nullptr);
  EXPECT_EQ(vec_u32_count_of(shells, child.pid()), 1U);
  EXPECT_EQ(vec_u32_count_of(shells, getpid()), 0U);
  vec_u32_free(shells);

  EXPECT_TRUE(os_proc_exists(child.pid()));
  EXPECT_TRUE(os_proc_kill(child.pid()));
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
  EXPECT_FALSE(os_proc_exists(child.pid()));
}

TEST(Power, RunsTheCommandOfEachAction) {
  // The search path holds nothing but stand-ins, and that is proved before any action is asked for.
  const temp_dir dir;
  const scoped_env path{"PATH", dir.path()};
  for (const std::string name : {"halt", "poweroff", "reboot"}) {
    write_file(dir / name, "#!/bin/sh\necho " + name + " >>" + dir / "ran");
    chmod((dir / name).c_str(), 0755);
    ASSERT_EQ(run_captured(("command -v " + name).c_str()).out, dir / name + '\n');
  }
  for (const os_power_action action : {OS_POWER_HALT, OS_POWER_OFF, OS_POWER_REBOOT}) EXPECT_TRUE(os_power(action));
  EXPECT_FALSE(os_power(static_cast<os_power_action>(3)));
  EXPECT_EQ(read_file(dir / "ran"), "halt\npoweroff\nreboot\n");
}

TEST(Daemon, DetachesWhileItsCallerSucceeds) {
  const temp_dir dir;
  const pid_t own_session = getsid(0);
  const run_result run = run_forked([&] {
    std::printf("before");
    if (os_daemonize() != 0) return 1;
    std::string facts = getsid(0) != own_session && getsid(0) != getpid() ? "detached" : "attached";
    for (const std::string fd : {"0", "1", "2"})
      facts += ' ' + std::filesystem::read_symlink("/proc/self/fd/" + fd).string();
    write_file(dir / "draft", facts + " mask " + std::to_string(umask(0)));
    std::filesystem::rename(dir / "draft", dir / "facts");
    return 9;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "before");
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(dir / "facts"); }));
  EXPECT_EQ(read_file(dir / "facts"), "detached /dev/null /dev/null /dev/null mask 0");
}

TEST(Daemon, CallerWaitsForTheReport) {
  const struct {
    void (*daemon)();
    int status;
    const char* output;
  } cases[] = {
      {os_daemon_report_ready, 0, ""},
      {[] { os_daemon_report_failure("no luck"); }, 5, "no luck"},
      {[] {}, 5, "the daemon ended before it was ready"},
  };
  for (const auto& c : cases) {
    const run_result run = run_forked([&] {
      verr_info err{};
      if (os_daemonize_awaited(&err, -1) != 0) return std::fputs(verr_info_msg(&err), stdout), 5;
      c.daemon();
      return 9;
    });
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST(Privileges, AreDroppedForAWhileOrForGood) {
  // More groups than a small fixed table would hold come back whole too.
  for (const gid_t count : {2, 40}) {
    const run_result run = run_forked([count] {
      constexpr uid_t NOBODY = 65534;
      std::vector<gid_t> groups(count);
      std::iota(groups.begin(), groups.end(), 1);
      const auto show = [] {
        std::vector<gid_t> now(getgroups(0, nullptr));
        now.resize(std::max(getgroups(now.size(), now.data()), 0));
        std::printf("%d:%d:%zu:%u ", geteuid(), getegid(), now.size(), now.empty() ? 0 : now.back());
      };
      if (setgroups(count, groups.data()) != 0 || setresgid(NOBODY, 0, 0) != 0 || setresuid(NOBODY, 0, 0) != 0) {
        return 1;
      }
      os_drop_privileges(false);
      show();
      os_restore_privileges();
      show();
      os_drop_privileges(true);
      show();
      return seteuid(0) == 0 || os_is_root() ? 2 : 0;
    });
    EXPECT_EQ(run.status, 0) << count;
    EXPECT_EQ(run.output, str_format("65534:65534:1:65534 0:0:%u:%u 65534:65534:1:65534 ", count, count)) << count;
  }
}

}  // namespace
