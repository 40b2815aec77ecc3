#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "liblog/log2.h"
#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/panic.h"
#include "libpal/os/thread.h"
#include "libpal/tframe/app.h"
#include "libpal/tframe/pl_init.h"
#include "libpal/vfile/vfile.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

#ifdef __mips__
const std::string ARCH = "mips";
#elif defined(__x86_64__)
const std::string ARCH = "x64";
#else
const std::string ARCH = PL_ARCH.name;
#endif

/// Safe inside a signal handler.
void say(const char* text) {
  for (const std::string_view part : {"<", text, ">"}) {
    if (write(STDOUT_FILENO, part.data(), part.size()) < 0) return;
  }
}

/// Starts a small application in a child, after `configure` has stood in for its command line.
run_result run_app(
    const std::function<void()>& configure, const std::function<int()>& body = [] { return 42; }) {
  return run_forked([&] {
    g_app.app_name = "demo";
    g_app.app_ver = "1.2";
    g_app.app_ver_date = "today";
    g_app.app_desc = "a demo";
    g_app.app_conf_file = "demo.ini";
    g_app.opt_get_proc = [](int, char**) { return 0; };
    configure();
    const char* argv[] = {"demo", "a b"};
    app_opt_init(2, const_cast<char**>(argv));
    return body();
  });
}

int overflow_stack(void* depth) {
  volatile char frame[256] = {};
  return depth == nullptr ? 0 : overflow_stack(static_cast<char*>(depth) + 1) + frame[0];
}

int overflow_own_stack() {
  const rlimit small{.rlim_cur = 1 << 20, .rlim_max = RLIM_INFINITY};
  setrlimit(RLIMIT_STACK, &small);
  return overflow_stack(&g_app);
}

int write_to_a_closed_page() {
  return *static_cast<volatile char*>(mmap(nullptr, 1, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1, 0;
}

/// Puts `stand_in` over the machine's core pattern, for this process alone. Ends it unless that is proved to hold.
void cover_core_pattern(const std::string& stand_in) {
  constexpr const char* PATTERN = "/proc/sys/kernel/core_pattern";
  const bool covered = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       mount(stand_in.c_str(), PATTERN, nullptr, MS_BIND, nullptr) == 0 &&
                       std::filesystem::equivalent(stand_in, PATTERN);
  if (covered) return;
  std::perror("the core pattern is not covered");
  _exit(99);
}

/// The kernel still goes by the machine's own pattern.
void forbid_core_files() {
  const rlimit none{};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0);
}

TEST(Framework, RunsTheHooksInOrder) {
  const run_result run = run_app(
      [] {
        g_app.app_notice = "notice";
        g_app_opt.conf_file = os_strdup("/missing.ini");
        g_app.lib_init_proc = [] { say(std::to_string(getpid()) == std::getenv("pid") ? "lib" : "no pid"); };
        g_app.opt_get_proc = [](int, char**) { return say(g_app.cmdline), 0; };
        g_app.conf_load_proc = [](const char* path) { return say(path), 0; };
        g_app.pre_init_proc = [] { say("pre"); };
        g_app.init_proc = [] { return say("init"), 0; };
        g_app.lib_exit_proc = [] { say("exit"); };
      },
      [] { return app_exit(), app_exit(), 0; });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "<lib><demo \"a b\" ><demo.ini>demo-linux-" + ARCH + " v1.2 (today) - a demo\nnotice\n<pre><init><exit>");
}

TEST(Framework, EndsTheProcessInOneShotModesAndOnFailures) {
  const struct {
    void (*configure)();
    int status;
    const char* output;
  } cases[] = {
      {[] { g_app_opt.conf_dump = true, g_app.conf_dump_proc = [] { return os_strdup("k=%v"); }; }, 0, "demo\nk=%v"},
      {[] { g_app_opt.conf_dump = true; }, 0, "g_app.conf_dump_proc = NULL!"},
      {[] { g_app_opt.shell_cmd = os_strdup("x"); }, 1, "expr[g_app.shell_connet_cmd!=NULL]"},
      {[] { g_app.init_proc = [] { return -1; }; }, 1, "a demo"},
      {[] { g_app.app_desc = nullptr; }, OS_EXIT_FAULT, "expr[g_app.app_desc!=NULL]"},
      {[] { g_app_opt.need_root = seteuid(65534) == 0; }, 42, "root privileges are required to run the program"},
  };
  for (const auto& c : cases) {
    const run_result run = run_app(c.configure);
    EXPECT_EQ(run.status, c.status) << c.output;
    EXPECT_TRUE(contains(run.output, c.output));
  }
}

TEST(Framework, LogLevelComesFromTheStrongestSource) {
  const temp_dir dir;
  write_file(dir / "demo.ini", "[log]\nlevel=warn\n");
  const struct {
    const char* file;
    const char* variable;
    const char* option;
    int level;
  } cases[] = {
      {"missing.ini", nullptr, nullptr, LOG2_INFO}, {"demo.ini", nullptr, nullptr, LOG2_WARN},
      {"demo.ini", "nonsense", nullptr, LOG2_WARN}, {"demo.ini", "dbg", nullptr, LOG2_DBG},
      {"demo.ini", "dbg", "err", LOG2_ERR},
  };
  for (const auto& c : cases) {
    const auto configure = [&] {
      g_app_opt.conf_file = os_strdup((dir / c.file).c_str());
      g_app_opt.log_level = os_strdup(c.option);
      c.variable != nullptr ? setenv("ZB_LOG_LEVEL", c.variable, 1) : unsetenv("ZB_LOG_LEVEL");
    };
    EXPECT_EQ(run_app(configure, [] { return log2_get_level(nullptr); }).status, c.level);
  }
}

TEST(Framework, OptionsWaitUntilTheTableIsApplied) {
  int port = 1;
  char* name = nullptr;
  os_opt table[] = {{"port", &port, OS_OPT_INT}, {"name", &name, OS_OPT_TEXT}, {}};
  for (const char* const text : {"port=2", "PORT=80", "name=a=b"}) EXPECT_EQ(os_opt_kv_get(table, text), 0) << text;
  for (const char* const text : {"port", "other=1", ""}) EXPECT_EQ(os_opt_kv_get(table, text), -1) << text;
  EXPECT_EQ(os_opt_kv_set2(table, "Name", "early"), 0);
  EXPECT_EQ(os_opt_kv_set2(table, "other", "1"), -1);
  EXPECT_EQ(port, 1);
  EXPECT_STREQ(name, "early");

  os_opt_apply(table);
  EXPECT_EQ(port, 80);
  EXPECT_STREQ(os_text{name}.get(), "a=b");
}

TEST(Library, StartsOnceAndDescribesTheHost) {
  const scoped_umask mask{077};
  const scoped_soft_limit few_files{RLIMIT_NOFILE, 100};
  {
    const library_up library;
    EXPECT_EQ(umask(0), 022U);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    EXPECT_EQ(files.rlim_cur, files.rlim_max);
    EXPECT_STRNE(g_app.domain_name, "(none)");
    EXPECT_LT(g_app.boot_time, static_cast<uint64_t>(g_app.start_time));
    EXPECT_EQ(g_app.arch_id, ARCH == "mips" ? 20 : ARCH == "x64" ? 2 : PL_ARCH.id);

    pl_init();
    EXPECT_EQ(umask(022), 0U);
  }
}

TEST(Library, ComesBackWholeAfterAShutDown) {
  const library_up library;
  const auto own_name = [] {
    char name[OS_THREAD_NAME_TEXT_SIZE];
    return std::string{os_thread_name_get(name, sizeof name)};
  };
  for (int start = 0; start < 3; ++start) {
    ASSERT_EQ(pl_init(), 0);
    EXPECT_TRUE(g_app.pl_ready);
    EXPECT_EQ(os_thread_name_set("again"), 0) << start;
    EXPECT_TRUE(own_name().starts_with("again_")) << own_name();
    const output_capture log;
    PL_LOG(LOG2_ERR, "up %d\n", start);
    EXPECT_TRUE(zbfile_fputs_nl("streams too", zb_stderr) >= 0 && zbfile_fflush(zb_stderr) == 0);

    pl_exit();
    EXPECT_FALSE(g_app.pl_ready);
    EXPECT_FALSE(own_name().starts_with("again_")) << own_name();
    PL_LOG(LOG2_ERR, "down %d\n", start);
    const std::string text = log.text();
    EXPECT_TRUE(contains(text, "up " + std::to_string(start))) << text;
    EXPECT_TRUE(contains(text, "streams too")) << text;
    EXPECT_FALSE(contains(text, "down")) << text;
  }
}

TEST(Library, ShutsDownWhileAThreadLogs) {
  const temp_dir dir;
  const library_up library;
  log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 0);
  log2_set_file(nullptr, (dir / "log").c_str());
  std::atomic<int> lines = 0;
  const std::jthread logger{[&](const std::stop_token& stop) {
    os_thread_name_set("logger");
    for (; !stop.stop_requested(); ++lines) PL_LOG(LOG2_ERR, "busy\n");
  }};
  ASSERT_TRUE(wait_until([&] { return lines > 100; }));

  pl_exit();
  const size_t size = read_file(dir / "log").size();
  const int at_exit = lines;
  ASSERT_TRUE(wait_until([&] { return lines > at_exit + 100; }));
  EXPECT_EQ(read_file(dir / "log").size(), size);
}

TEST(Signals, StopSignalsGoToTheHookOrEndTheProcess) {
  for (const int signo : {SIGINT, SIGQUIT, SIGTERM}) {
    EXPECT_EQ(run_app([] {}, [=] { return raise(signo); }).status, OS_EXIT_STOPPED);
  }

  const run_result hooked =
      run_app([] { g_app.user_stop_proc = [](int signo) { say("hook"), raise(signo), _exit(1); }; },
              [] { return raise(SIGTERM); });
  EXPECT_TRUE(contains(hooked.output, "signo=15 [Terminated] call user_stop_proc"));
  EXPECT_TRUE(contains(hooked.output, "<hook>"));
  EXPECT_EQ(hooked.status, 128 + SIGTERM);

  const run_result early = run_forked([] { return os_panic_init(), raise(SIGTERM), say("alive"), raise(SIGTERM); });
  EXPECT_EQ(early.output, "<alive>");
  EXPECT_EQ(early.status, 128 + SIGTERM);
}

TEST(Signals, EveryFaultIsReportedAndEndsInStatus254) {
  int (*const faults[])() = {
      write_to_a_closed_page,
      [] { return raise(SIGBUS); },
      [] { return raise(SIGILL); },
      [] { return raise(SIGFPE); },
      []() -> int { pl_assert_stop(); },
      overflow_own_stack,
      [] { return os_thread_wait(os_thread_init("deep", overflow_stack, &g_app, 0), -1, nullptr); },
  };
  for (const auto& fault : faults) {
    const run_result run = run_app([] { os_panic_set_callback([] { say("callback"); }); }, fault);
    EXPECT_EQ(run.status, OS_EXIT_FAULT) << &fault - faults << run.output;
    EXPECT_TRUE(contains(run.output, "info: os=linux arch=" + ARCH + " ver=1.2"));
    EXPECT_TRUE(run.output.ends_with("<callback>")) << run.output;
  }
}

TEST(Signals, WithADumpDirectoryEveryFaultEndsByItsSignal) {
  const struct {
    int (*fault)();
    int signo;
  } cases[] = {
      {write_to_a_closed_page, SIGSEGV},
      {[] { return raise(SIGBUS); }, SIGBUS},
      {[]() -> int { pl_assert_stop(); }, SIGABRT},
  };
  for (const auto& c : cases) {
    const temp_dir dir;
    write_file(dir / "pattern", "");
    const auto configure = [&] {
      cover_core_pattern(dir / "pattern");
      g_app_opt.panic_dump_dir = os_strdup((dir / "new/cores").c_str());
    };
    EXPECT_EQ(run_app(configure, [&] { return forbid_core_files(), c.fault(); }).status, 128 + c.signo);
    EXPECT_EQ(read_file(dir / "pattern"), dir / "new/cores/%e-%p-%t-%c.core");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new/cores"));
  }
}

TEST(Signals, RelativeDumpDirectoryLiesBesideTheExecutable) {
  const temp_dir dir;
  write_file(dir / "pattern", "");
  const run_result run = run_app(
      [&] {
        cover_core_pattern(dir / "pattern");
        g_app_opt.panic_dump_dir = os_strdup("|cores");
      },
      [] { return say(g_app_opt.panic_dump_dir), 0; });
  EXPECT_TRUE(
      contains(run.output, std::filesystem::read_symlink("/proc/self/exe").replace_filename("|cores>").string()));
}

}  // namespace
