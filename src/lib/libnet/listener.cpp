#include "libnet/listener.h"

#include <mutex>

#include "libnet/tcp.h"
#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/memory/lbuf.h"
#include "libpal/os/thread.h"
#include "libpal/string/bounded.h"

enum sock_event_type : uint32_t { SOCKET_TYPE_USER = 1, SOCKET_TYPE_LISTEN = 2, SOCKET_TYPE_EVENT = 3 };

struct sock_event {
  sock_event_type type;
  os_socket sock;
  sock_event_fn proc;
  sock_ready_fn callback;
  void* user;
  const char* name;
  sock_worker_fn worker;
  uint64_t last_activity_ms;
  bool is_new;  ///< No event has come yet.
};

namespace {

constexpr int ROUND_MS = 1000;
constexpr int STOP_WAIT_MS = 1000;
constexpr int SETTLE_SECONDS = 1;
/// A failure that lasts, such as a lack of descriptors, must not make the loop spin.
constexpr int FAILURE_PAUSE_MS = 100;
constexpr size_t WORKER_NAME_SIZE = 128;

struct sock_env {
  os_poller* poller;
  sock_env_param param;
  bool stop;
  os_thread* thread;
  lbuf* pool;
  sock_event* running;  ///< The connection whose procedure is being called, until it is deleted.
};

// The loop holds `env_mutex`, which guards `env` and the poller, for a whole round. `queue_mutex` is taken before it: a
// thread that holds that one and wakes the loop is sure of the next turn. `env.poller` changes only under both.
constinit std::mutex queue_mutex;
constinit std::mutex env_mutex;
constinit sock_env env{};
constinit thread_local bool on_loop_thread = false;

/// Access to `env` from any thread. The loop's own has it already.
class env_turn {
 public:
  env_turn() {
    if (on_loop_thread) return;
    queue_lock_ = std::unique_lock{queue_mutex};
    if (env.poller != nullptr) os_poller_spak(env.poller);
    env_lock_ = std::unique_lock{env_mutex};
  }

 private:
  std::unique_lock<std::mutex> queue_lock_;
  std::unique_lock<std::mutex> env_lock_;
};

template <typename Visit>
void for_each_event(Visit visit) {
  lbuf_iter iter;
  lbuf_iter_init(&iter, env.pool);
  while (void* const block = lbuf_iter_next(&iter)) visit(static_cast<sock_event*>(block));
}

void delete_event(sock_event* event) {
  const os_poller_object object{OS_POLLER_OBJECT_SOCKET, event->sock};
  os_poller_remove(env.poller, &object);
  if (env.running == event) env.running = nullptr;
  lbuf_free(env.pool, event);
}

sock_event* add_event(const sock_event& fields, uint32_t events) {
  const env_turn turn;
  if (env.poller != nullptr) {
    for_each_event([&](sock_event* earlier) {
      if (earlier->sock == fields.sock) delete_event(earlier);
    });
    if (os_poller_support(env.poller, OS_POLLER_EDGE)) events |= OS_POLLER_EDGE;

    if (void* const block = lbuf_malloc(env.pool, sizeof fields)) {
      auto* const event = new (block) sock_event{fields};
      const os_poller_object object{OS_POLLER_OBJECT_SOCKET, event->sock};
      if (os_poller_insert(env.poller, &object, events, event)) return event;
      lbuf_free(env.pool, event);
    }
  }
  sock_close(fields.sock);
  return nullptr;
}

void serve_connection(sock_event* event, uint32_t events) {
  event->is_new = false;
  event->last_activity_ms = os_mono_ms();
  env.running = event;
  if (event->proc(event->sock, events, event->user) < 0 && env.running != nullptr) delete_event(event);
  env.running = nullptr;
}

struct worker_job {
  sock_worker_fn worker;
  os_socket sock;
};

int run_worker(void* arg) {
  const os_object<worker_job> job{static_cast<worker_job*>(arg)};
  return job->worker(job->sock);
}

bool start_worker(const sock_event& listener, os_socket sock) {
  char name[WORKER_NAME_SIZE];
  str_sprintf_s2(name, sizeof name, "%s_work", listener.name);
  worker_job* const job = os_new<worker_job>(worker_job{listener.worker, sock});
  if (os_thread* const thread = job != nullptr ? os_thread_init(name, run_worker, job, 0) : nullptr) {
    os_thread_detach(thread);
    return true;
  }
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_thread_init error: ");
  os_delete(job);
  sock_close(sock);
  return false;
}

/// Takes a copy, because a callback may replace the record.
void accept_pending(sock_event listener) {
  PL_ASSERT(listener.callback != nullptr || listener.worker != nullptr, "tctx->work_proc!=NULL");
  os_ipaddr peer{};
  while (const os_socket sock = os_socket_accept(listener.sock, &peer)) {
    if (listener.callback != nullptr) {
      listener.callback(sock, &peer, listener.user);
    } else if (!start_worker(listener, sock)) {
      return;
    }
  }
  if (errno != EAGAIN) os_sleep_ms(FAILURE_PAUSE_MS);
}

void on_ready(os_poller* /*poller*/, const os_poller_object* object, uint32_t events, void* user) {
  PL_LOG(LOG2_VERB, "==>\n");
  auto* const event = static_cast<sock_event*>(user);
  switch (event->type) {
    case SOCKET_TYPE_EVENT: return serve_connection(event, events);
    case SOCKET_TYPE_USER: return event->callback(object->handle, nullptr, event->user);
    case SOCKET_TYPE_LISTEN: return accept_pending(*event);
  }
  PL_LOG(LOG2_ERR, "invalid type=%d\n", static_cast<int>(event->type));
}

void close_idle_connections() {
  if (env.param.new_idle_ms == 0 && env.param.used_idle_ms == 0) return;
  const uint64_t now = os_mono_ms();
  for_each_event([now](sock_event* event) {
    const int limit = event->is_new ? env.param.new_idle_ms : env.param.used_idle_ms;
    if (event->type != SOCKET_TYPE_EVENT || limit <= 0 || now < event->last_activity_ms + limit) return;
    const os_socket sock = event->sock;
    delete_event(event);
    sock_close(sock);
  });
}

/// Answers whether the loop goes on.
bool run_round() {
  std::unique_lock queue_lock{queue_mutex};
  const std::lock_guard env_lock{env_mutex};
  queue_lock.unlock();
  if (env.stop || env.poller == nullptr) return false;

  if (os_poller_wait(env.poller, on_ready, ROUND_MS) < 0) {
    PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "os_poller_wait error: ");
    os_sleep_ms(FAILURE_PAUSE_MS);
  }
  close_idle_connections();
  if (env.param.periodic != nullptr) env.param.periodic(env.param.periodic_arg);
  return true;
}

int run_loop(void* /*arg*/) {
  const os_cancel_guard holds_locks;
  on_loop_thread = true;
  PL_LOG(LOG2_VERB, "==>\n");
  while (run_round()) {
  }
  PL_LOG(LOG2_VERB, "<==\n");
  return 0;
}

/// Answers false when the loop runs already.
bool start_loop() {
  const env_turn turn;
  if (env.poller != nullptr) return false;

  env.poller = os_poller_init(nullptr);
  if (env.poller == nullptr) PL_LOG(LOG2_CRIT, "os_poller_init failed\n");
  os_poller_attach(env.poller);
  env.thread = os_thread_init("listen", run_loop, nullptr, 0);
  if (env.thread == nullptr) PL_LOG(LOG2_CRIT, "os_thread_init failed");
  const lbuf_opts pool_options{.name = "events"};
  env.pool = lbuf_init(&pool_options);
  if (env.pool == nullptr) PL_LOG(LOG2_CRIT, "lbuf_init failed");
  return true;
}

void stop_loop() {
  PL_LOG(LOG2_DBG, "==>\n");
  {
    const env_turn turn;
    env.stop = true;
  }
  const int result = os_thread_close(env.thread, STOP_WAIT_MS, nullptr);
  if (result < 0) PL_LOG(LOG2_ERR, "os_thread_wait_kill_exit ret=%d error=%d\n", result, errno);
}

}  // namespace

int sock_env_init() {
  if (start_loop()) os_sleep(SETTLE_SECONDS);
  return 0;
}

int sock_env_exit() {
  PL_LOG(LOG2_VERB, "==>\n");
  // The loop's own thread would wait for itself to end, and free the poller that is calling it.
  if (on_loop_thread) return -1;
  if (env.poller == nullptr) return 0;
  stop_loop();

  const env_turn turn;
  os_poller_exit(env.poller);
  lbuf_destroy(env.pool);
  env = {};
  PL_LOG(LOG2_VERB, "<==\n");
  return 0;
}

int sock_env_set_param(const sock_env_param* param) {
  const env_turn turn;
  env.param = *param;
  return 0;
}

sock_event* sock_add_event_proc(os_socket sock, uint32_t events, sock_event_fn proc, void* user) {
  return add_event({.type = SOCKET_TYPE_EVENT,
                    .sock = sock,
                    .proc = proc,
                    .user = user,
                    .last_activity_ms = os_mono_ms(),
                    .is_new = true},
                   events);
}

int sock_del_event_proc(sock_event* event) {
  const env_turn turn;
  // The loop may have deleted the record while this thread waited for its turn.
  if (env.pool == nullptr || !lbuf_owns(env.pool, event)) return 0;
  PL_ASSERT(event->type == SOCKET_TYPE_EVENT, "ectx->type == SOCKET_TYPE_EVENT");
  delete_event(event);
  return 0;
}

sock_event* sock_add_user_event(os_socket sock, sock_ready_fn callback, void* arg) {
  return add_event({.type = SOCKET_TYPE_USER, .sock = sock, .callback = callback, .user = arg}, OS_POLLER_READ);
}

sock_event* sock_add_listener(os_socket sock, sock_ready_fn callback, void* arg) {
  return add_event({.type = SOCKET_TYPE_LISTEN, .sock = sock, .callback = callback, .user = arg}, OS_POLLER_READ);
}

sock_event* sock_add_worker_listener(os_socket sock, const char* name, sock_worker_fn worker) {
  return add_event({.type = SOCKET_TYPE_LISTEN, .sock = sock, .name = name, .worker = worker}, OS_POLLER_READ);
}
