#include "libpal/memory/mem_buf.h"

#include <algorithm>

#include "libpal/memory/alloc.h"

namespace {

constexpr uint32_t GRANULE = 4096;
constexpr uint32_t MAX_CAPACITY = UINT32_MAX / GRANULE * GRANULE;

}  // namespace

void mem_buf_zero(mem_buf* buf) { *buf = {}; }

int mem_buf_init(mem_buf* buf, size_t capacity) {
  mem_buf_zero(buf);
  return mem_buf_reserve(buf, capacity);
}

void mem_buf_fini(mem_buf* buf) {
  os_free(buf->data);
  mem_buf_zero(buf);
}

int mem_buf_reserve(mem_buf* buf, size_t capacity) {
  if (capacity <= buf->capacity) return 0;
  if (capacity > MAX_CAPACITY) return -1;
  const uint32_t rounded = (capacity + GRANULE - 1) / GRANULE * GRANULE;
  auto* const data = static_cast<uint8_t*>(os_realloc(buf->data, rounded));
  if (data == nullptr) return -1;
  buf->data = data;
  buf->capacity = rounded;
  return 0;
}

int mem_buf_append(mem_buf* buf, const void* bytes, size_t size) {
  uint32_t needed = 0;
  if (__builtin_add_overflow(size, buf->len + 1, &needed)) return -1;
  if (needed > buf->capacity) {
    uint32_t capacity = GRANULE;
    if (needed > GRANULE && __builtin_mul_overflow(needed, 2, &capacity)) return -1;
    if (mem_buf_reserve(buf, capacity) < 0) return -1;
  }
  *std::copy_n(static_cast<const uint8_t*>(bytes), size, buf->data + buf->len) = '\0';
  buf->len += size;
  return 0;
}

int mem_buf_set_len(mem_buf* buf, size_t len) {
  if (mem_buf_reserve(buf, len) < 0) return -1;
  buf->len = len;
  return 0;
}

void mem_buf_clear(mem_buf* buf) {
  buf->len = 0;
  if (buf->data != nullptr) buf->data[0] = '\0';
}
