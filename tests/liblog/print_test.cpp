// The log routine, its console and its settings.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "liblog/level.h"
#include "liblog/log2.h"
#include "liblog/setup.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/tframe/pl_init.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

std::string g_seen;

class Log : public testing::Test {
 protected:
  Log() {
    g_seen.clear();
    log2_ioctl(nullptr, LOG2_IOCTL_FLAGS, 0);
  }

  static void set_callbacks(log2_line_fn callback) {
    log2_ioctl(nullptr, LOG2_IOCTL_OUTPUT_CB, callback);
    log2_ioctl(nullptr, LOG2_IOCTL_ERROR_CB, callback);
  }

  const log_restored restored;
  const output_capture console;
};

}  // namespace

TEST(LogLine, ShowsThePartsThatAreAskedFor) {
  const struct {
    const char* parts;
    const char* line;
  } cases[] = {
      {nullptr, "^\033\\[36m[:0-9]{8} \\[[0-9]+] run\\(\\): 7 up\n\033\\[0m$"},
      {"no_colour", "^7 up\n$"},
      {"func|no_colour|file|tid_name|time|time_ms",
       "^[:0-9]{8}\\.[0-9]{3} \\[me_[0-9a-f]{4}_[0-9]+] \\[c.cpp:12] run\\(\\): 7 up\n$"},
      {"no_colour|bold", "^Invalid tags: \\[bold]\n7 up\n$"},
  };
  const log_restored restored;
  log2_thread_name_set(nullptr, "me");
  for (const auto& [parts, line] : cases) {
    const output_capture console;
    if (parts != nullptr) log2_ioctl(nullptr, LOG2_IOCTL_FLAGS_STR, parts);
    EXPECT_EQ(log2_print(nullptr, LOG2_DBG, "tag", "a/b\\c.cpp", 12, "run", "%d %s", 7, "up"), 0);
    EXPECT_TRUE(matches(console.text(), line));
  }
}

TEST_F(Log, ALineEndsInOneNewlineEvenWhenItIsCut) {
  const std::string endless(9000, 'x');
  const struct {
    int flags;
    std::string message, line;
  } cases[] = {
      {0, "done\n", "done\n"},
      {0, "", "\n"},
      {0, endless, endless.substr(0, 8190) + '\n'},
      {LOG2_F_ERRNO, "open error: ", "open error: Is a directory\n"},
      {LOG2_F_ERRNO, endless, endless.substr(0, 8176) + "Is a directory\n"},
      {LOG2_F_RECORD, "no text", ""},
  };
  log2_ioctl(nullptr, LOG2_IOCTL_FLAGS, LOG2_PART_FUNC);
  for (const auto& [flags, message, line] : cases) {
    const output_capture one_line;
    errno = EISDIR;
    log2_puts(nullptr, LOG2_ERR | flags, nullptr, nullptr, 0, nullptr, message.c_str());
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(one_line.text(), line);
  }
}

TEST_F(Log, TheLevelFiltersBeforeAnyArgumentIsEvaluated) {
  int evaluated = 0;
  PL_LOG(LOG2_VERB, "%d", ++evaluated);
  log2_ioctl(nullptr, LOG2_IOCTL_LEVEL_STR, "verb");
  PL_LOG(LOG2_VERB, "not for the console %d", ++evaluated);
  EXPECT_EQ(log2_set_level_name(nullptr, "warn"), 0);
  EXPECT_EQ(log2_set_level_name(nullptr, "loud"), -1);
  PL_LOG(LOG2_NOTI, "%d", ++evaluated);
  log2_write(nullptr, LOG2_NOTI, "tag", "filtered", -1);
  log2_write(nullptr, LOG2_WARN, "tag", "as it is, cut", 8);

  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(console.text(), "error: invalid level [loud]\nas it is");
  EXPECT_STREQ(log2_last_lines(nullptr).text, "not for the console 1\nas it is");
}

TEST_F(Log, RefusesAnUnknownCodeOrTheWrongKindOfArgument) {
  int level = 0;
  EXPECT_EQ(log2_ioctl(nullptr, 41, 1), -1);
  EXPECT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_LEVEL, "err"), -1);
  EXPECT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_GET_LEVEL, &level, 3), -1);
  for (const int code : {LOG2_IOCTL_FILE_DIR, LOG2_IOCTL_FILE_KEY, LOG2_IOCTL_BSVNET_URL, LOG2_IOCTL_SYSLOG_URL}) {
    EXPECT_EQ(log2_ioctl(nullptr, code, static_cast<const char*>(nullptr)), -1) << code;
  }
  EXPECT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_GET_LEVEL, &level, sizeof level), 0);
  EXPECT_EQ(level, LOG2_DBG);
  EXPECT_EQ(console.text(), "Invalid command code=41\nInvalid command code=1\n");
}

TEST_F(Log, AHookTakesOverEveryCall) {
  log2_set_hook(nullptr, [](int, const char* tag, const char*, int, const char*, int, const char* fmt, va_list args) {
    g_seen += str_format("%s %s %d;", tag, fmt, va_arg(args, int));
    return 0;
  });
  log2_set_level(nullptr, LOG2_ERR);
  PL_LOG(LOG2_VERB, "a%d", 1);
  log2_print(nullptr, LOG2_CRIT, "", nullptr, 0, nullptr, "b%d", 2);
  log2_set_hook(nullptr, nullptr);
  EXPECT_EQ(g_seen, "test a%d 1;tag b%d 2;");
  EXPECT_FALSE(log2_enabled(LOG2_WARN));

  const log2_ctx_ptr other{log2_ctx_new()};
  log2_set_hook(other.get(), log2_hook_print);
  errno = EISDIR;
  log2_print(other.get(), LOG2_ERR | LOG2_F_ERRNO, "tag", nullptr, 0, nullptr, "passed on: ");
  EXPECT_EQ(console.text(), "passed on: Is a directory\n");
}

TEST_F(Log, CallbacksComeInPairsAndWhatTheyLogIsDropped) {
  log2_ioctl(nullptr, LOG2_IOCTL_OUTPUT_CB, [](int, const char* tag, const char* line, size_t len) {
    g_seen += str_format("output %s %zu %s", tag, len, line);
    EXPECT_EQ(log2_is_busy(nullptr), 1);
    PL_LOG(LOG2_ERR, "nested");
  });
  PL_LOG(LOG2_NOTI, "one");
  log2_ioctl(nullptr, LOG2_IOCTL_ERROR_CB, [](int, const char*, const char* line, size_t) { g_seen += line; });
  PL_LOG(LOG2_NOTI, "two");
  PL_LOG(LOG2_WARN, "three");
  EXPECT_EQ(g_seen, "output test 4 two\nthree\n");
  EXPECT_EQ(console.text(), "one\ntwo\nthree\n");
}

TEST_F(Log, ACriticalLineEndsTheProcessOnceItIsWritten) {
  const run_result result = run_forked([] {
    PL_LOG(LOG2_CRIT | LOG2_F_NOEXIT, "survived");
    PL_LOG(LOG2_CRIT, "fatal");
    return 0;
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "survived\nfatal\n");
}

TEST_F(Log, ASignalHandlerMayUseTheLogWhereverItsThreadIs) {
  static std::atomic<int> handled;
  handled = 0;
  log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 0);
  const scoped_signal logging{SIGUSR1, [](int) {
                                PL_LOG(LOG2_ERR, "%.10s", log2_last_lines(nullptr).text);
                                ++handled;
                              }};
  std::jthread logger{[](const std::stop_token& stop) {
    while (!stop.stop_requested()) PL_LOG(LOG2_INFO, "line");
  }};
  for (int sent = 1; sent <= 300; ++sent) {
    pthread_kill(logger.native_handle(), SIGUSR1);
    ASSERT_TRUE(wait_until([&] { return handled == sent; }));
  }
}

TEST_F(Log, ShutDownIsSafeAgainstThreadsThatStillLog) {
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([] {
      os_thread_name_set("worker");
      while (log2_puts(nullptr, LOG2_INFO, "tag", nullptr, 0, nullptr, "whole") == 0) log2_get_file_name(nullptr);
    });
  }
  log2_ioctl(nullptr, LOG2_IOCTL_FLAGS, LOG2_PART_TID_NAME);
  EXPECT_TRUE(wait_until([&] { return console.text().find("] whole") != std::string::npos; }));
  EXPECT_EQ(log2_exit(nullptr), 0);
  const std::string at_exit = console.text();
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(log2_exit(nullptr), 1);
  EXPECT_TRUE(console.text() == at_exit);
  EXPECT_TRUE(matches(at_exit, "^((\\[worker_[0-9a-f_]+] )?whole\n)+$"));
}

TEST_F(Log, ShutDownFromInsideALineLetsThatLineFinish) {
  set_callbacks([](int, const char*, const char*, size_t) { log2_exit(nullptr); });
  PL_LOG(LOG2_INFO, "last");
  PL_LOG(LOG2_INFO, "too late");
  EXPECT_EQ(console.text(), "last\n");
}

TEST(LogRestart, TheLibraryTakenDownAndUpAgainLogsAsANewProcessDoes) {
  const saved_process_settings settings;
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  const std::string records = str_format("127.0.0.1:%u", local_port(listener.get()));
  {
    const output_capture traced;
    ASSERT_EQ(pl_init(), 0);
    EXPECT_EQ(log2_init_str("[log]\nlevel=err\nflags=no_colour\ndebug=1\n", nullptr), log2_ctx_get(nullptr));
    EXPECT_EQ(os_thread_name_set("before"), 0);
    ASSERT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, ("udps://" + records).c_str()), 0);
    ASSERT_EQ(pl_exit(), 0);
    EXPECT_EQ(log2_print(nullptr, LOG2_ERR, "tag", nullptr, 0, nullptr, "dropped"), -1);
    EXPECT_TRUE(contains(traced.text(), "log.level=err\n"));
  }

  ASSERT_EQ(pl_init(), 0);
  const output_capture console;
  EXPECT_EQ(log2_print(nullptr, LOG2_DBG, "tag", nullptr, 0, nullptr, "back"), 0);
  EXPECT_TRUE(matches(console.text(), "^\033\\[36m[:0-9]{8} \\[[0-9]+] back\n\033\\[0m$"));

  // The set-up configures the process-wide context again, and without a trace.
  EXPECT_EQ(log2_init_str("[log]\nflags=no_colour|tid_name\n", nullptr), log2_ctx_get(nullptr));
  EXPECT_EQ(os_thread_name_set("after"), 0);
  ASSERT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, ("udp://" + records).c_str()), 0);
  PL_LOG(LOG2_INFO | LOG2_F_BSVNET, "named");
  EXPECT_TRUE(matches(console.text(), "back\n\033\\[0m\\[after_[0-9a-f]{4}_[0-9]+] named\n$"));
  EXPECT_EQ(receive_some(listener.get()).substr(0, 4), "bsv\3");
  EXPECT_EQ(pl_exit(), 0);
}

TEST(LogLevel, ATimedOperationIsRatedByFailureAndDuration) {
  const struct {
    bool timing, failed;
    uint64_t took;
    int level;
  } cases[] = {
      {false, false, 5000, 8}, {false, true, 0, 3}, {true, false, 10, 7}, {true, false, 3000, 4}, {true, true, 3000, 3},
  };
  for (const auto& [timing, failed, took, level] : cases) {
    const uint64_t start = os_mono_ms() - took;
    uint64_t ms = start;
    EXPECT_EQ(log_level_by_time(timing, failed, &ms, 7, 8), level);
    EXPECT_NEAR(ms, timing ? took : start, 2000);
  }
}
