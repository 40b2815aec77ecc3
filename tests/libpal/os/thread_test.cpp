/*
 * Runs real threads to check starting, waiting, cancelling, naming, locking, signalling and
 * sleeping. Small thread functions report through their return value, which reaches the test when
 * the handle is waited for or closed. A started handle is given up by one close or one detach and
 * must not be touched afterwards. The registry of names is shared by the whole process, so the
 * test that ends it also starts it again.
 */
#include "libpal/os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "libpal/os/time.h"
#include "libpal/regex/regex.h"
#include "support/allocations.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

int answer_42(void* /*arg*/) { return 42; }

int wait_for_event(void* event) { return pcond_wait(static_cast<pcond*>(event), OS_WAIT_FOREVER) == 0 ? 7 : 0; }

// Has no way out of its own: a cancel must end it, taking hold inside the sleep.
int sleep_until_cancelled(void* /*arg*/) {
  for (;;) os_sleep_ms(500);
}

int own_stack_size(void* /*arg*/) {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return static_cast<int>(size);
}

// Starts the thread and closes it with an endless wait, so func must end by itself. A stack_size
// of 0 leaves the size to the environment or the default.
int run_to_end(const char* name, os_thread_fn func, void* arg = nullptr, size_t stack_size = 0) {
  int result = 0;
  EXPECT_EQ(os_thread_close(os_thread_init(name, func, arg, stack_size), OS_WAIT_FOREVER, &result), 0);
  return result;
}

std::string own_name() {
  char text[OS_THREAD_NAME_TEXT_SIZE];
  return os_thread_name_get(text, sizeof text);
}

std::string own_id() { return std::to_string(os_gettid()); }

}  // namespace

TEST(Thread, AWaitTimesOutWhileItRunsAndThenGivesItsValueOnce) {
  const pcond_ptr event{pcond_init()};
  os_thread* const thread = os_thread_init("worker", wait_for_event, event.get(), 0);
  int result = -1;
  EXPECT_EQ(os_thread_wait(thread, 0, &result), OS_WAIT_TIMED_OUT);
  EXPECT_EQ(os_thread_wait(thread, 20, &result), OS_WAIT_TIMED_OUT);

  pcond_signal(event.get());
  EXPECT_EQ(os_thread_wait(thread, OS_WAIT_FOREVER, &result), 0);
  EXPECT_EQ(result, 7);
  // The first successful wait took the 7 with it: another still succeeds but writes 0, a cancel is
  // refused, and the handle lives on until the detach.
  EXPECT_EQ(os_thread_wait(thread, 0, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(os_thread_cancel(thread), -1);
  EXPECT_EQ(os_thread_detach(thread), 0);
}

TEST(Thread, IsSeenToEndWhenItExitsOrIsCancelled) {
  constexpr int PATIENCE_MS = 60'000;
  int result = 0;
  os_thread* const exiting = os_thread_init(
      "exiting", [](void*) -> int { os_thread_exit(-5); }, nullptr, 0);
  EXPECT_EQ(os_thread_close(exiting, PATIENCE_MS, &result), 0);
  EXPECT_EQ(result, -5);

  os_thread* const cancelled = os_thread_init("cancelled", sleep_until_cancelled, nullptr, 0);
  EXPECT_EQ(os_thread_cancel(cancelled), 0);
  EXPECT_EQ(os_thread_close(cancelled, PATIENCE_MS, nullptr), 0);
}

TEST(Thread, ClosingCancelsOneThatDoesNotEndInTime) {
  static std::atomic<pid_t> tid;
  constexpr os_thread_fn stubborn = [](void* arg) {
    tid = os_gettid();
    return sleep_until_cancelled(arg);
  };
  os_thread* const thread = os_thread_init("stubborn", stubborn, nullptr, 0);
  // The id must be known before the close: with 0 the probe below would fail at once and pass for
  // an ended thread.
  ASSERT_TRUE(wait_until([] { return tid != 0; }));
  EXPECT_EQ(os_thread_close(thread, 10, nullptr), OS_WAIT_TIMED_OUT);
  // Signal 0 sends nothing and just asks whether the thread exists. The close has already
  // returned, so the end is polled for.
  EXPECT_TRUE(wait_until([] { return tgkill(os_getpid(), tid, 0) != 0; }));
}

// The sanitizers judge this one: a handle freed twice, used after that, or never freed.
TEST(Thread, TheHandleIsFreedOnceWhenTheEndRacesWithTheDetach) {
  constexpr int ROUNDS = 300;
  static std::atomic<int> started;
  constexpr os_thread_fn announce = [](void*) { return ++started; };
  for (int round = 0; round < ROUNDS; ++round) {
    os_thread* const thread = os_thread_init("racer", announce, nullptr, 0);
    ASSERT_NE(thread, nullptr);
    while (started == round) os_yield();
    // Between none and seven yields shift the detach from round to round, so that it can fall
    // before, during or after the thread's end.
    for (int delay = 0; delay < round % 8; ++delay) os_yield();
    os_thread_detach(thread);
  }
}

TEST(Thread, TakesItsStackSizeFromTheArgumentOrTheEnvironment) {
  // Sizes above a megabyte, which no sanitizer enlarges. Those asked for are rising, and above the 8 MiB of the threads
  // that other tests start, since the C library gives a new thread a kept stack that is up to four times too large.
  constexpr int MIB = 1 << 20;
  const scoped_env unset{"ZB_THREAD_STACK_SIZE", nullptr};
  EXPECT_LT(run_to_end("default", own_stack_size), 2 * MIB);
  EXPECT_LT(run_to_end("tiny", own_stack_size, nullptr, 1), 2 * MIB);
  {
    const scoped_env junk{"ZB_THREAD_STACK_SIZE", "junk"};
    EXPECT_GE(run_to_end("junk", own_stack_size), int{OS_THREAD_DEFAULT_STACK_SIZE});
  }
  const scoped_env size{"ZB_THREAD_STACK_SIZE", "12M"};
  EXPECT_EQ(run_to_end("environment", own_stack_size), 12 * MIB);
  // The environment still says 12M here, so the argument outranks it.
  EXPECT_EQ(run_to_end("argument", own_stack_size, nullptr, 16 * MIB), 16 * MIB);
}

TEST(Thread, AFailedStartIsLoggedWithItsName) {
  const output_capture log;
  // Fifteen sixteenths of the size range is more than can be mapped; dividing first keeps the
  // product from overflowing.
  EXPECT_EQ(os_thread_init("giant", answer_42, nullptr, SIZE_MAX / 16 * 15), nullptr);
  EXPECT_TRUE(contains(log.text(), "pthread_create name:giant error: "));
}

TEST(ThreadName, BelongsToItsThreadAlone) {
  std::string name;
  const int tid = run_to_end(
      "check",
      [](void* out) {
        *static_cast<std::string*>(out) = own_name();
        return os_gettid();
      },
      &name);
  EXPECT_TRUE(regmatch(name.c_str(), ("^check_[0-9a-f]{4}_" + std::to_string(tid) + "$").c_str())) << name;
  EXPECT_EQ(own_name(), own_id());
}

TEST(ThreadName, CanBeReplacedAndRemoved) {
  EXPECT_EQ(os_thread_name_set("first"), 0);
  EXPECT_EQ(os_thread_name_set("second"), 0);
  EXPECT_TRUE(own_name().starts_with("second_"));
  // A name of 59 characters is not cut: nothing of it shows, and the text is an underscore and the
  // id.
  os_thread_name_set(std::string(59, 'x').c_str());
  EXPECT_EQ(own_name(), '_' + own_id());
  os_thread_name_del();
  EXPECT_EQ(own_name(), own_id());
}

TEST(ThreadName, TheRegistryCanEndUnderAThreadThatUsesIt) {
  std::atomic<bool> named = false;
  std::jthread user{[&named] {
    while (os_thread_name_set("busy") == 0) named = !own_name().empty();
    EXPECT_EQ(own_name(), own_id());
  }};
  EXPECT_TRUE(wait_until([&named] { return named.load(); }));
  os_thread_name_exit();
  // The loop ends when a name is refused. Were the registry built again before the join, the
  // thread could go on naming itself and the join might not return.
  user.join();

  // A new start-up builds it again.
  EXPECT_EQ(os_thread_name_set("early"), -1);
  ASSERT_EQ(os_thread_name_init(), 0);
  EXPECT_EQ(os_thread_name_set("again"), 0);
  EXPECT_TRUE(own_name().starts_with("again_")) << own_name();
  os_thread_name_del();
}

TEST(ThreadName, ALackOfMemoryInsideTheRegistryIsLoggedWithoutDeadlock) {
  const output_capture log;
  ASSERT_EQ(os_thread_name_init(), 0);
  const allocation_limit limit{0};
  EXPECT_EQ(os_thread_name_set("lost"), -1);
  // This lookup would hang if the failed naming had kept the registry locked.
  EXPECT_EQ(own_name(), own_id());
  EXPECT_TRUE(contains(log.text(), "expr[node != NULL]: assert failed"));
}

TEST(Mutex, KeepsOtherThreadsOut) {
  const os_mutex_ptr mutex{os_mutex_new()};
  // The try comes from a thread of its own, joined before got is read, and gives the lock back if
  // it got it.
  const auto free_for_others = [&mutex] {
    bool got = false;
    std::jthread{[&] { got = os_mutex_trylock(mutex.get()) && os_mutex_unlock(mutex.get()); }}.join();
    return got;
  };
  {
    const std::lock_guard lock{*mutex};
    EXPECT_FALSE(free_for_others());
  }
  EXPECT_TRUE(free_for_others());
}

TEST(Event, KeepsOneSignalUntilItIsTakenOrReset) {
  const pcond_ptr event{pcond_init()};
  pcond_signal(event.get());
  pcond_signal(event.get());
  EXPECT_EQ(pcond_wait(event.get(), 0), 0);

  const uint64_t start = os_mono_ms();
  // Two signals count as one: the wait above took it, so this one has to run out.
  EXPECT_EQ(pcond_wait(event.get(), 30), OS_WAIT_TIMED_OUT);
  EXPECT_GE(os_mono_ms() - start, 29U);

  pcond_signal(event.get());
  pcond_reset(event.get());
  EXPECT_EQ(pcond_wait(event.get(), 0), OS_WAIT_TIMED_OUT);
}

TEST(Event, StaysUsableAfterItsWaiterIsCancelled) {
  const pcond_ptr event{pcond_init()};
  os_thread* const waiter = os_thread_init("waiter", wait_for_event, event.get(), 0);
  // A cancel inside the wait must not leave a lock held, or the signal below would block.
  EXPECT_EQ(os_thread_cancel(waiter), 0);
  EXPECT_EQ(os_thread_close(waiter, OS_WAIT_FOREVER, nullptr), 0);
  pcond_signal(event.get());
  EXPECT_EQ(pcond_wait(event.get(), 0), 0);
}

TEST(Sleep, CountsSecondsAndTheRest) {
  const uint64_t start = os_mono_ms();
  os_sleep_ms(1020);
  os_usleep(20'000);
  EXPECT_GE(os_mono_ms() - start, 1040U);
}
