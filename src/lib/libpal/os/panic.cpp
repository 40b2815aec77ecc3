#include "libpal/os/panic.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/privileges.h"
#include "libpal/os/whole_file.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libpal/tframe/app_info.h"

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGTERM, SIGQUIT, SIGINT, SIGHUP, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

/// Room for the log routine and an unmount. Its pages cost nothing until a signal comes.
constexpr size_t SPARE_STACK_SIZE = 0x20000;

/// The kernel silently cuts a longer pattern, which would then name another place.
constexpr size_t MAX_CORE_PATTERN = 127;

std::atomic<os_panic_proc> os_panic_user_proc;
std::atomic<os_panic_proc> first_aid_procs[OS_FIRST_AID_SLOTS];
/// Set by the first stop signal of the process.
std::atomic<bool> stop_taken;
char dump_dir[PL_MAX_PATH];
std::atomic<bool> dump_wanted;

void call_if_set(os_panic_proc proc) {
  if (proc != nullptr) proc();
}

/// Answers the spare stack, or null.
void* install_spare_stack(stack_t* before) {
  stack_t spare{};
  spare.ss_size = SPARE_STACK_SIZE;
  spare.ss_sp = mmap(nullptr, spare.ss_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (spare.ss_sp == MAP_FAILED) return nullptr;
  sigaltstack(&spare, before);
  return spare.ss_sp;
}

bool is_stop_signal(int signo) { return std::ranges::find(OS_STOP_SIGNALS, signo) != std::end(OS_STOP_SIGNALS); }

/// A daemon ignores SIGHUP, and goes on doing so.
void release_stop_signals() {
  for (const int signo : OS_STOP_SIGNALS) {
    struct sigaction now {};
    if (sigaction(signo, nullptr, &now) == 0 && now.sa_handler == panic_handler) os_signal_allow_default(signo);
  }
}

void give_first_aid() {
  for (const auto& slot : first_aid_procs) call_if_set(slot);
}

/// The first aid has run: only now may a stop signal end the process. One that comes while the first is still on its
/// way here ends it, as it would once the first had come.
void handle_stop(int signo, bool first) {
  if (!first) {
    os_signal_allow_default(signo);
    raise(signo);
    return;
  }
  release_stop_signals();
  if (g_app.user_stop_proc != nullptr) {
    PL_LOG(LOG2_WARN, "signo=%d [%s] call user_stop_proc", signo, strsignal(signo));
    g_app.user_stop_proc(signo);
  } else if (g_app.pl_ready) {
    PL_LOG(LOG2_WARN, "signo=%d [%s] now exit!!", signo, strsignal(signo));
    _exit(OS_EXIT_STOPPED);
  }
}

void handle_fault(int signo) {
  constexpr int REPORT = LOG2_CRIT | LOG2_F_NOEXIT;
  PL_LOG(REPORT | LOG2_F_RECORD, "[%s]", log2_last_lines(nullptr).text);
  PL_LOG(REPORT | LOG2_F_BSVNET, "signo=%d [%s]\n", signo, strsignal(signo));
  PL_LOG(REPORT, "info: os=%s arch=%s ver=%s\n", PL_OS_NAME, PL_ARCH.name, sv_of(g_app.app_ver).data());
  call_if_set(os_panic_user_proc);
  if (!dump_wanted) _exit(OS_EXIT_FAULT);

  if (os_mkdirs(dump_dir) != 0) PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "mkdir [%s] error:", dump_dir);
  // A signal that was sent, unlike a faulting instruction, does not come again by itself.
  raise(signo);
}

bool write_core_pattern(const std::string& pattern) {
  if (pattern.size() <= MAX_CORE_PATTERN)
    return os_file_write_text("/proc/sys/kernel/core_pattern", pattern.c_str()) >= 0;
  errno = ENAMETOOLONG;
  return false;
}

}  // namespace

os_panic_stack::os_panic_stack() { base_ = install_spare_stack(&before_); }

os_panic_stack::~os_panic_stack() {
  if (base_ != nullptr && sigaltstack(&before_, nullptr) == 0) munmap(base_, SPARE_STACK_SIZE);
}

void os_panic_init() {
  [[maybe_unused]] static void* const main_stack = install_spare_stack(nullptr);

  struct sigaction action {};
  action.sa_handler = panic_handler;
  action.sa_flags = SA_ONSTACK | SA_RESTART;
  for (const int signo : HANDLED_SIGNALS) sigaction(signo, &action, nullptr);
}

void os_signal_allow_default(int signo) {
  std::signal(signo, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signo);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

void panic_handler(int signo) {
  const errno_guard keep;
  if (is_stop_signal(signo)) {
    // Taken before the first aid, which another stop signal may interrupt.
    const bool first = !stop_taken.exchange(true);
    give_first_aid();
    handle_stop(signo, first);
    return;
  }
  give_first_aid();
  // From here on a second such signal ends the process, even inside a handler that hangs.
  os_signal_allow_default(signo);
  handle_fault(signo);
}

void os_panic_set_callback(os_panic_proc callback) { os_panic_user_proc = callback; }

void os_panic_add_first_aid(os_panic_proc first_aid) {
  for (auto& slot : first_aid_procs) {
    os_panic_proc free_slot = nullptr;
    if (slot == first_aid || slot.compare_exchange_strong(free_slot, first_aid)) return;
  }
  PL_LOG(LOG2_ERR, "no room for another first aid\n");
}

os_stop_signals_held::os_stop_signals_held() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signo : OS_STOP_SIGNALS) sigaddset(&stops, signo);
  pthread_sigmask(SIG_BLOCK, &stops, &before_);
}

os_stop_signals_held::~os_stop_signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int os_painc_set_dump_dir(const char* dir, const char* app_name) {
  PL_LOG(LOG2_VERB, "[%s][%s]==>\n", sv_of(dir).data(), sv_of(app_name).data());
  if (!os_is_root()) return -1;
  if (!sv_of(dir).empty()) os_panic_init_core_dump(dir);
  return 0;
}

int os_panic_init_core_dump(const char* dir) {
  const rlimit unlimited{.rlim_cur = RLIM_INFINITY, .rlim_max = RLIM_INFINITY};
  if (setrlimit(RLIMIT_CORE, &unlimited) != 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "setrlimit error: ");
    return -1;
  }
  str_safecopy(dump_dir, sizeof dump_dir, dir);

  const std::string pattern = std::string{dir} + "/%e-%p-%t-%c.core";
  PL_LOG(LOG2_VERB, "buf=%s\n", pattern.c_str());
  if (!write_core_pattern(pattern)) PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "write /proc/sys/kernel/core_pattern error:");
  dump_wanted = true;
  return 0;
}

const char* os_panic_stack_text() { return "release no stack info"; }
