#include "zbsd-standin/context.h"

#include <sys/socket.h>

#include <mutex>

#include "libpal/os/time.h"

context::~context() {
  pack_buf_free(&reply);
  zcomp_ctx_free(&codec);
}

namespace context_registry {
namespace {

constexpr uint64_t WAIT_LIMIT_MS = 10 * 60 * 1000;

struct slot {
  int socket_fd = -1;   ///< While it runs.
  context_ptr waiting;  ///< Between two connections.
  uint64_t expiry_ms = 0;
};

std::mutex mutex;
/// Never destroyed: connection threads run until the process ends.
auto& slots = *new std::map<uint64_t, slot>;

/// An id is a time, so that a client cannot take a stranger's context for its own after the server was restarted.
uint64_t unused_id() {
  uint64_t id = os_mono_ns();
  while (slots.contains(id)) ++id;
  return id;
}

}  // namespace

context_ptr start(int socket_fd) {
  const std::lock_guard hold{mutex};
  std::erase_if(slots, [](const auto& item) { return item.second.waiting && item.second.expiry_ms < os_mono_ms(); });

  auto fresh = std::make_unique<context>();
  fresh->id = unused_id();
  slots[fresh->id].socket_fd = socket_fd;
  return fresh;
}

void release(context_ptr ended) {
  const std::lock_guard hold{mutex};
  const uint64_t id = ended->id;
  if (ended->resumable) {
    slots[id] = {.waiting = std::move(ended), .expiry_ms = os_mono_ms() + WAIT_LIMIT_MS};
  } else {
    slots.erase(id);
  }
}

report find(uint64_t id) {
  const std::lock_guard hold{mutex};
  const auto found = slots.find(id);
  if (found == slots.end()) return {state::unknown, 0};
  const context* const waiting = found->second.waiting.get();
  return waiting != nullptr ? report{state::waiting, waiting->request_count} : report{state::running, 0};
}

state stop(uint64_t id) {
  const std::lock_guard hold{mutex};
  const auto found = slots.find(id);
  if (found == slots.end()) return state::unknown;
  if (found->second.waiting) return state::waiting;
  shutdown(found->second.socket_fd, SHUT_RDWR);
  return state::running;
}

context_ptr resume(uint64_t id, int socket_fd) {
  const std::lock_guard hold{mutex};
  const auto found = slots.find(id);
  if (found == slots.end() || !found->second.waiting) return nullptr;
  found->second.socket_fd = socket_fd;
  return std::move(found->second.waiting);
}

}  // namespace context_registry
