#include "libsh/ledit/raw_mode.h"

#include <poll.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libpal/basic/owner.h"
#include "libpal/os/panic.h"

namespace {

enum class terminal_state { cooked, raw, released };

// Shared with signal handlers on any thread, which is why a spin lock with all signals blocked guards the two.
std::atomic_flag state_lock;
terminal_state state = terminal_state::cooked;
termios cooked_settings;

std::atomic<bool> resized;
int nesting = 0;

bool enter_raw() {
  if (tcgetattr(STDIN_FILENO, &cooked_settings) != 0) return false;
  termios settings = cooked_settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  // Flow control would swallow Ctrl-S.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
}

/// Once the terminal is released it stays so: another thread may be about to end the process.
bool switch_to(terminal_state wanted) {
  // This stops a background job until it is in the foreground, at a point where signals can still end it.
  if (wanted == terminal_state::raw) tcdrain(STDIN_FILENO);

  sigset_t blocked;
  sigset_t before;
  sigfillset(&blocked);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  while (state_lock.test_and_set()) sched_yield();
  const scope_exit unlock{[&] {
    state_lock.clear();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }};

  if (state == wanted || state == terminal_state::released) return true;
  if (wanted == terminal_state::raw && !enter_raw()) return false;
  const bool was_raw = std::exchange(state, wanted) == terminal_state::raw;
  return !was_raw || tcsetattr(STDIN_FILENO, TCSANOW, &cooked_settings) == 0;
}

void switch_or_report(terminal_state wanted) {
  if (!switch_to(wanted)) std::perror("tcsetattr");
}

void release_terminal() { switch_to(terminal_state::released); }

void await_input(int fd) {
  pollfd input{.fd = fd, .events = POLLIN};
  while (poll(&input, 1, -1) < 0 && errno == EINTR) {
  }
}

void on_resize(int /*signo*/) { resized = true; }

/// Lets the default action of a signal happen on a cooked terminal.
void on_interruption(int signo) {
  const errno_guard keep;
  switch_to(terminal_state::cooked);
  struct sigaction own {};
  sigaction(signo, nullptr, &own);
  os_signal_allow_default(signo);
  raise(signo);
  sigaction(signo, &own, nullptr);
  switch_to(terminal_state::raw);
  resized = true;
}

struct watched_signal {
  int signo;
  void (*handler)(int);
  struct sigaction before;
};

/// Every signal that would stop or end the process while nobody handles it; a fault comes from the code itself, and
/// the panic handler releases the terminal for it.
std::vector<watched_signal> make_watch_list() {
  std::vector<watched_signal> signals{{.signo = SIGWINCH, .handler = on_resize}};
  for (const int signo : {SIGTSTP, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGPOLL,
                          SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR}) {
    signals.push_back({.signo = signo, .handler = on_interruption});
  }
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    signals.push_back({.signo = signo, .handler = on_interruption});
  return signals;
}

std::vector<watched_signal>& watched_signals() {
  static std::vector<watched_signal> signals = make_watch_list();
  return signals;
}

void watch_signals() {
  for (watched_signal& watched : watched_signals()) {
    sigaction(watched.signo, nullptr, &watched.before);
    if (watched.before.sa_handler != SIG_DFL && watched.signo != SIGWINCH) continue;
    struct sigaction action {};
    action.sa_handler = watched.handler;
    action.sa_flags = SA_RESTART;
    sigaction(watched.signo, &action, nullptr);
  }
}

}  // namespace

ledit_raw_mode::ledit_raw_mode() {
  if (nesting++ > 0) return;
  [[maybe_unused]] static const int registered = std::atexit(release_terminal);
  os_panic_add_first_aid(release_terminal);
  watch_signals();
  switch_or_report(terminal_state::raw);
}

ledit_raw_mode::~ledit_raw_mode() {
  if (--nesting > 0) return;
  const errno_guard keep;
  std::fflush(stdout);
  switch_or_report(terminal_state::cooked);
  for (const watched_signal& watched : watched_signals()) sigaction(watched.signo, &watched.before, nullptr);
}

int ledit_getch() {
  const ledit_raw_mode raw;
  std::fflush(stdout);
  // ThreadSanitizer holds signals back during a read, but not during this wait.
  await_input(STDIN_FILENO);
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got == 0 || !ledit_await_retry(STDIN_FILENO)) return LEDIT_EOF;
  }
}

bool ledit_await_retry(int fd) {
  if (errno != EINTR && errno != EAGAIN) return false;
  await_input(fd);
  return true;
}

void ledit_suspend() {
  std::fflush(stdout);
  switch_or_report(terminal_state::cooked);
  raise(SIGSTOP);
  if (nesting > 0) switch_or_report(terminal_state::raw);
}

bool ledit_take_resize() { return resized.exchange(false); }
