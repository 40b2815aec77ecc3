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
bool registry_tried = false;
bool registry_ended = false;
avl* names_by_tid = nullptr;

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

/// After os_thread_name_exit, first use no longer builds the registry: a thread that outlives it must not make it anew.
int build_registry(bool even_after_exit) {
  std::unique_lock lock{registry_mutex};
  if (even_after_exit && std::exchange(registry_ended, false)) registry_tried = false;
  if (std::exchange(registry_tried, true)) return 0;
  constexpr avl_opts options{.flags = AVL_F_VAL_COPY};
  names_by_tid = avl_new(&options);
  if (names_by_tid != nullptr) return 0;

  lock.unlock();
  PL_LOG(LOG2_ERR, "avl_new filed\n");
  return -1;
}

}  // namespace

int os_thread_name_init() { return build_registry(true); }

void os_thread_name_exit() {
  const std::lock_guard lock{registry_mutex};
  registry_tried = true;
  registry_ended = true;
  avl_free(std::exchange(names_by_tid, nullptr));
}

int os_thread_name_set(const char* name) {
  build_registry(false);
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
