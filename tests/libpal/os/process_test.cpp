#include "libpal/os/process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "libpal/basic/limits.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/daemon.h"
#include "libpal/os/privileges.h"
#include "libpal/os/proc.h"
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
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(run_captured("test -e /proc/self/fd/700").result, 1);
  EXPECT_EQ(run_captured("kill -PIPE $$").result, SIGPIPE);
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
      if (os_daemonize_awaited(&err) != 0) return std::fputs(verr_info_msg(&err), stdout), 5;
      c.daemon();
      return 9;
    });
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST(Privileges, AreDroppedForAWhileOrForGood) {
  const run_result run = run_forked([] {
    constexpr uid_t NOBODY = 65534;
    const gid_t groups[] = {1, 2};
    const auto show = [] { std::printf("%d:%d:%d ", geteuid(), getegid(), getgroups(0, nullptr)); };
    if (setgroups(2, groups) != 0 || setresgid(NOBODY, 0, 0) != 0 || setresuid(NOBODY, 0, 0) != 0) return 1;
    os_drop_privileges(false);
    show();
    os_restore_privileges();
    show();
    os_drop_privileges(true);
    show();
    return seteuid(0) == 0 || os_is_root() ? 2 : 0;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "65534:65534:1 0:0:2 65534:65534:1 ");
}

}  // namespace
