#include "libpal/memory/safe_alloc.h"

#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"

namespace {

constexpr int CRIT_AND_GO_ON = LOG2_CRIT | LOG2_F_NOEXIT;

}  // namespace

void* safe_malloc(size_t size) {
  if (void* const block = os_zalloc(size)) return block;
  PL_LOG(CRIT_AND_GO_ON, "Failed to malloc %zu bytes of memory: %s. Bailing out", size, os_errno_str());
  return nullptr;
}

void* safe_calloc(size_t count, size_t size) {
  if (void* const block = os_calloc(count, size)) return block;
  PL_LOG(CRIT_AND_GO_ON, "Failed to calloc %zu-%zu bytes of memory: %s. Bailing out", count, size, os_errno_str());
  return nullptr;
}

void* safe_realloc(void* block, size_t size) {
  if (void* const moved = os_realloc(block, size)) return moved;
  PL_LOG(CRIT_AND_GO_ON, "Failed to realloc buffer to %zu bytes of memory: %s. Bailing out", size, os_errno_str());
  return nullptr;
}

char* safe_strdup(const char* text) {
  if (text == nullptr) {
    PL_LOG(CRIT_AND_GO_ON, "safe_strdup called with NULL which would have crashed strdup. Bailing out");
  }
  if (char* const copy = os_strdup(text)) return copy;
  PL_LOG(CRIT_AND_GO_ON, "Failed to duplicate a string: %s. Bailing out", os_errno_str());
  return nullptr;
}

int safe_vasprintf(char** out, const char* fmt, va_list args) {
  const int len = os_vasprintf(out, fmt, args);
  if (len < 0) PL_LOG(CRIT_AND_GO_ON, "Failed to vasprintf: %s. Bailing out", os_errno_str());
  return len;
}

int safe_asprintf(char** out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = safe_vasprintf(out, fmt, args);
  va_end(args);
  return len;
}
