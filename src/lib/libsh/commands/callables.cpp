// The callables that every shell has. They are there to try out the log and the fault handling on a device.

#include <csignal>
#include <cstdlib>

#include "libpal/basic/log.h"
#include "libpal/os/thread.h"
#include "libpal/value/registry.h"
#include "libsh/commands/commands.h"

namespace {

void end_reply(void* caller) {
  const auto* const session = static_cast<libsh_ctx*>(caller);
  session->end_reply_proc(session->conn);
}

/// Gives the thread time to act, or a script could end before it has.
int try_in_thread(const char* name, os_thread_fn body) {
  constexpr int PATIENCE_MS = 5000;
  os_thread* const thread = os_thread_init(name, body, nullptr, 0);
  if (thread == nullptr) return -1;
  os_thread_wait(thread, PATIENCE_MS, nullptr);
  os_thread_detach(thread);
  return 0;
}

int call_kill(void* session, int /*argc*/, char** /*argv*/) {
  PL_LOG(LOG2_WARN, "user req exit!!\n");
  end_reply(session);
  std::exit(EXIT_SUCCESS);
}

int call_null(void* session, int /*argc*/, char** /*argv*/) {
  PL_LOG(LOG2_WARN, "user req null=0 !!\n");
  end_reply(session);
  // A real access through null is undefined, and the compiler is free to leave it out.
  return std::raise(SIGSEGV);
}

int panic_thread(void* /*arg*/) {
  PL_LOG(LOG2_DBG, "==>\n");
  return std::raise(SIGSEGV);
}

int call_thread_except(void* session, int /*argc*/, char** /*argv*/) {
  PL_LOG(LOG2_WARN, "test thread_panic\n");
  end_reply(session);
  return try_in_thread("panic_thread", panic_thread);
}

int stack_over_thread(void* /*arg*/) {
  constexpr size_t RESERVE = 0xa000;
  PL_LOG(LOG2_DBG, "stack_size=%zu n_size=%zu\n", OS_THREAD_DEFAULT_STACK_SIZE, OS_THREAD_DEFAULT_STACK_SIZE - RESERVE);
  PL_LOG(LOG2_DBG, "<==\n");
  return 0;
}

int call_stack_over(void* session, int /*argc*/, char** /*argv*/) {
  PL_LOG(LOG2_WARN, "stack_over pass!\n");
  end_reply(session);
  return try_in_thread("stack_over", stack_over_thread);
}

int call_tlog(void* session, int /*argc*/, char** /*argv*/) {
  PL_LOG(LOG2_VERB, "log_verb\n");
  PL_LOG(LOG2_DBG, "log_debug\n");
  PL_LOG(LOG2_INFO, "log_info\n");
  PL_LOG(LOG2_NOTI, "log_notice\n");
  PL_LOG(LOG2_WARN, "log_warn\n");
  PL_LOG(LOG2_ERR, "log_error\n");
  PL_LOG(LOG2_CRIT | LOG2_F_NOEXIT, "log_crit2\n");
  end_reply(session);
  return 0;
}

constexpr fvar CALLABLES[] = {
    {.name = "kill", .desc = "Execute exit() to exit the process", .fn = call_kill},
    {.name = "null", .desc = "null memory access exception", .fn = call_null},
    {.name = "thread_except", .desc = "Thread exception handling test", .fn = call_thread_except},
    {.name = "stack_over", .desc = "Test thread stack exceeded limit", .fn = call_stack_over},
    {.name = "tlog", .desc = "Test All log level output", .fn = call_tlog},
};

}  // namespace

void libsh_register_callables() {
  for (const fvar& callable : CALLABLES) libsh_fvar_add(&callable);
}
