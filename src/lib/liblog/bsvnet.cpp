#include "liblog/bsvnet.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "libbsv/hook.h"
#include "libbsv/packet.h"
#include "liblog/section.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/memory/alloc.h"
#include "libpal/network/udp.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

namespace {

constexpr uint16_t DEFAULT_PORT = 514;
constexpr int OPENING_PATIENCE_MS = 2000;

/// How many sockets are being opened.
constinit std::atomic<int> g_openings{0};

/// For whoever is about to end the process or to fork it: the opening thread would survive neither. It polls, since a
/// signal handler may call it.
void await_openings() {
  const os_deadline deadline{OPENING_PATIENCE_MS};
  while (g_openings > 0 && !deadline.expired()) os_sleep_ms(1);
}

}  // namespace

class log_bsvnet_link {
 public:
  log_bsvnet_link(const char* host, uint16_t port) : host_(host), port_(port) {}
  log_bsvnet_link(const log_bsvnet_link&) = delete;
  log_bsvnet_link& operator=(const log_bsvnet_link&) = delete;
  ~log_bsvnet_link() {
    if (udp_ != 0) os_udp_close(udp_);
  }

  void open() {
    const os_socket udp = os_udp_open(host_.c_str(), port_);
    const std::lock_guard lock{mutex_};
    udp_ = udp;
    if (udp_ != 0 && pending_len_ > 0) os_udp_send(udp_, pending_, pending_len_);
  }

  void send(const void* packet, size_t len) {
    const std::lock_guard lock{mutex_};
    if (udp_ != 0) {
      os_udp_send(udp_, packet, len);
    } else if (pending_len_ == 0) {
      pending_len_ = std::min(len, sizeof pending_);
      std::memcpy(pending_, packet, pending_len_);
    }
  }

 private:
  const std::string host_;
  const uint16_t port_;

  /// Guards what follows. It is taken inside the log's lock, and nothing is logged under it.
  std::mutex mutex_;
  os_socket udp_ = 0;
  size_t pending_len_ = 0;
  uint8_t pending_[BSV_PACKET_MAX];
};

namespace {

using shared_link = std::shared_ptr<log_bsvnet_link>;

/// Owns its argument, a shared_link from os_new.
int log_bsv_udp_thread(void* arg) {
  // Thread-local, so that it runs after the thread has given its name back: a fork before then could leave the child
  // with the registry of names locked for good.
  thread_local const scope_exit count_off{[] { --g_openings; }};
  const os_object<shared_link> link{static_cast<shared_link*>(arg)};
  (*link)->open();
  return 0;
}

bool start_opening(const shared_link& link) {
  [[maybe_unused]] static const int registered = pthread_atfork(await_openings, nullptr, [] { g_openings = 0; });

  os_object<shared_link> arg = os_make<shared_link>(link);
  if (!arg) return false;
  ++g_openings;
  os_thread* const thread = os_thread_init("bsvnet", log_bsv_udp_thread, arg.get(), 0);
  if (thread == nullptr) {
    --g_openings;
    return false;
  }
  static_cast<void>(arg.release());
  os_thread_detach(thread);
  return true;
}

}  // namespace

int log_bsv_udp_open(log_bsvnet_state* state, const char* url) {
  const parsed_url parsed{url};
  if (!parsed.valid) {
    log2_print(nullptr, LOG2_DBG, "bsv", __FILE__, __LINE__, __func__, "url_parser%s failed\n",
               url_masked(url).c_str());
    return -1;
  }
  if (sv_iequals(parsed.protocol, "udps")) bsv_net_set_cipher(true);
  shared_link link = std::make_shared<log_bsvnet_link>(parsed.host, parsed.port != 0 ? parsed.port : DEFAULT_PORT);
  if (!start_opening(link)) return -1;

  const log_section section;
  *state = {.url = url, .link = std::move(link)};
  bsv_net_set_send(log_bsv_udp_send, state);
  return 0;
}

void log_bsv_udp_close(log_bsvnet_state* state) {
  {
    const log_section section;
    if (!state->link) return;
    bsv_net_set_send(nullptr, nullptr);
    *state = {};
  }
  await_openings();
}

void log_bsv_udp_init(log_bsvnet_state* state) { log_bsv_udp_close(state); }

std::string log_bsv_udp_get_url(const log_bsvnet_state* state) { return log_locked_copy(state->url); }

void log_bsv_udp_send(int flags, const void* packet, size_t len, void* user) {
  const auto* const state = static_cast<const log_bsvnet_state*>(user);
  if (packet == nullptr || len == 0 || !state->link) return;
  // A line of this level is among the last of the process.
  if ((flags & LOG2_LEVEL_MASK) == LOG2_CRIT) await_openings();
  state->link->send(packet, len);
}
