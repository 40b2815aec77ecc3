#include <cstring>
#include <mutex>

#include "libpal/basic/log.h"
#include "libpal/comm/avl.h"
#include "libpal/hash/crc.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

namespace {

constexpr size_t NAME_SIZE = 64;
constexpr int LOOKUP_PATIENCE_MS = 200;

/// The innermost lock of the program: the log routine takes it under its own. It outlives the tree, since threads may
/// log until the process ends.
constinit os_mutex registry_mutex;
avl* names_by_tid = nullptr;

/// Built on first use; a registry that could not be built is not tried again, and one that was ended only by a new
/// start-up.
enum class registry_state { untried, built, failed, ended };
registry_state state = registry_state::untried;

/// Called with the mutex held. Answers whether the registry is built now.
bool build(std::unique_lock<os_mutex>& lock) {
  constexpr avl_opts options{.flags = AVL_F_VAL_COPY};
  names_by_tid = avl_new(&options);
  state = names_by_tid != nullptr ? registry_state::built : registry_state::failed;
  if (names_by_tid != nullptr) return true;

  lock.unlock();
  PL_LOG(LOG2_ERR, "avl_new filed\n");
  return false;
}

const void* own_key() { return cmp_operand(os_gettid()); }

/// Tells apart the threads of one name.
uint16_t name_suffix() {
  os_timespec now;
  os_time_now(&now);
  uint8_t bytes[16] = {};
  std::memcpy(bytes, &now.sec, sizeof now.sec);
  std::memcpy(bytes + sizeof now.sec, &now.nsec, sizeof now.nsec);
  return hash_crc16(bytes, sizeof bytes, 0);
}

/// Gives up after a while: the caller may be a signal handler, or the report of a failed allocation, in the very
/// thread that holds the mutex.
std::unique_lock<os_mutex> lock_for_lookup() {
  std::unique_lock lock{registry_mutex, std::try_to_lock};
  if (lock) return lock;
  const os_deadline deadline{LOOKUP_PATIENCE_MS};
  while (!lock.try_lock() && !deadline.expired()) os_yield();
  return lock;
}

}  // namespace

int os_thread_name_init() {
  std::unique_lock lock{registry_mutex};
  if (state != registry_state::untried && state != registry_state::ended) return 0;
  return build(lock) ? 0 : -1;
}

void os_thread_name_exit() {
  const std::lock_guard lock{registry_mutex};
  state = registry_state::ended;
  avl_free(std::exchange(names_by_tid, nullptr));
}

int os_thread_name_set(const char* name) {
  if (std::unique_lock lock{registry_mutex}; state == registry_state::untried) build(lock);
  char text[NAME_SIZE];
  str_sprintf_s(text, sizeof text, "%s_%04x", name, name_suffix());

  const std::lock_guard lock{registry_mutex};
  if (names_by_tid == nullptr) return -1;
  // With the old entry gone, the answer tells a stored name from a lack of memory.
  avl_del(names_by_tid, own_key());
  return avl_set(names_by_tid, own_key(), text) ? 0 : -1;
}

char* os_thread_name_get(char* buf, size_t len) {
  const pid_t tid = os_gettid();
  char name[NAME_SIZE] = "";
  const char* separator = "";
  if (const auto lock = lock_for_lookup(); lock && names_by_tid != nullptr) {
    if (const auto* const text = static_cast<const char*>(avl_get(names_by_tid, cmp_operand(tid)))) {
      str_safecopy2(name, sizeof name, text);
      separator = "_";
    }
  }
  str_sprintf_s(buf, len, "%s%s%d", name, separator, tid);
  return buf;
}

int os_thread_name_del() {
  const std::lock_guard lock{registry_mutex};
  if (names_by_tid != nullptr) avl_del(names_by_tid, own_key());
  return 0;
}
