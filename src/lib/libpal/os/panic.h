// The one signal handler: stop signals go to the application's stop hook, faults to a crash report.
#pragma once

#include <csignal>
#include <cstddef>

inline constexpr int OS_EXIT_STOPPED = 253;  ///< The exit status after a stop signal that no hook takes.
inline constexpr int OS_EXIT_FAULT = 254;    ///< The exit status after a fault, unless a core file is wanted.

/// The signals that go to the application's stop hook, whichever thread they come to. The first of them, once the first
/// aid has run, gives every one that the handler serves its default action back, so that a second ends the process at
/// once; one that is ignored stays ignored. A second that comes before that ends the process as well, once the first
/// aid has run for it too.
inline constexpr int OS_STOP_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

/// Installs panic_handler for the stop and fault signals, and gives the calling thread a stack for it.
void os_panic_init();

void panic_handler(int signo);

/// For use in a handler: gives the signal its default action back, and unblocks it.
void os_signal_allow_default(int signo);

/// Runs inside the handler, on the faulting thread: it must not wait for a lock that this thread may hold.
using os_panic_proc = void (*)();
void os_panic_set_callback(os_panic_proc callback);

/// Runs before anything else whenever a stop or fault signal comes, on any thread, and for a second signal too: what it
/// puts right must be right before anything can end the process. It may do only what is signal-safe, and must return
/// only once that is done, even when another thread is doing it at the same time. Each proc is kept once; there is room
/// for OS_FIRST_AID_SLOTS.
inline constexpr size_t OS_FIRST_AID_SLOTS = 4;
void os_panic_add_first_aid(os_panic_proc first_aid);

/// While it lives, the stop signals wait on the calling thread; then those that came are taken. A signal handler may
/// use it.
class os_stop_signals_held {
 public:
  os_stop_signals_held();
  os_stop_signals_held(const os_stop_signals_held&) = delete;
  os_stop_signals_held& operator=(const os_stop_signals_held&) = delete;
  ~os_stop_signals_held();

 private:
  sigset_t before_{};
};

/// Asks for core files in `dir`; null or empty asks for none. Answers -1 when the effective user is not root, else 0.
int os_painc_set_dump_dir(const char* dir, const char* app_name);

/// Changes the core pattern of the whole machine, for good. Answers -1 when core files cannot be allowed, else 0.
int os_panic_init_core_dump(const char* dir);

const char* os_panic_stack_text();

/// While it lives, its thread has a spare stack on which the handler can report an overflow of the usual one.
class os_panic_stack {
 public:
  os_panic_stack();
  os_panic_stack(const os_panic_stack&) = delete;
  os_panic_stack& operator=(const os_panic_stack&) = delete;
  ~os_panic_stack();

 private:
  void* base_;
  stack_t before_{};
};
