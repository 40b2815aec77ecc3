#include "libpal/memory/alloc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"

namespace {

void* zeroed(void* block, size_t size) { return block != nullptr ? std::memset(block, 0, size) : nullptr; }

/// An aligned block keeps the address of the block that it was carved from just in front of itself.
void** underlying_block_slot(void* aligned) { return static_cast<void**>(aligned) - 1; }

int format_failed(const char* fmt) {
  PL_LOG_AS("os_vasprintf_imp", LOG2_ERR, "fmt=[%s] vsnprintf failed\n", fmt);
  pl_dump_stack();
  return -1;
}

}  // namespace

constinit pl_malloc_table pl_malloc_hooks{.free = std::free, .realloc = _realloc, .malloc = _malloc};

void pl_malloc_init(void* (*new_malloc)(size_t), void* (*new_realloc)(void*, size_t), void (*new_free)(void*)) {
  PL_ASSERT(new_malloc != nullptr, "m!=NULL");
  PL_ASSERT(new_realloc != nullptr, "r!=NULL");
  PL_ASSERT(new_free != nullptr, "f!=NULL");
  pl_malloc_hooks = {.free = new_free, .realloc = new_realloc, .malloc = new_malloc};
}

void* _malloc(size_t size) {
  if (void* const block = std::malloc(size)) return block;
  PL_LOG(LOG2_ERR, "size=%zu malloc failed\n", size);
  pl_dump_stack();
  return nullptr;
}

void* _realloc(void* block, size_t size) {
  // For a size of 0 the C library frees the block and answers null, which would read as a failure that kept it.
  if (void* const moved = std::realloc(block, std::max<size_t>(size, 1))) return moved;
  PL_LOG(LOG2_ERR, "ptr=%p size=%zu realloc failed\n", block, size);
  pl_dump_stack();
  return nullptr;
}

void* os_malloc(size_t size) { return pl_malloc_hooks.malloc(size); }

void* os_zalloc(size_t size) { return zeroed(os_malloc(size), size); }

void* os_calloc(size_t count, size_t size) {
  uint32_t total = 0;
  return __builtin_mul_overflow(count, size, &total) ? nullptr : os_zalloc(total);
}

void* os_realloc(void* block, size_t size) { return pl_malloc_hooks.realloc(block, size); }

void* os_realloc0(void* block, size_t size) {
  PL_LOG(LOG2_ERR, "_realloc not support extend mem clear 0");
  return os_realloc(block, size);
}

void os_free(void* block) { pl_malloc_hooks.free(block); }

void* os_memdup(const void* source, size_t size) {
  void* const copy = os_malloc(size);
  if (copy != nullptr && size > 0) std::memcpy(copy, source, size);
  return copy;
}

char* os_strdup(const char* text) {
  return text != nullptr ? static_cast<char*>(os_memdup(text, std::strlen(text) + 1)) : nullptr;
}

char* os_strndup(const char* text, size_t max_len) {
  if (text == nullptr) return nullptr;
  const size_t len = strnlen(text, max_len);
  os_text copy = os_alloc_array<char>(len + 1);
  if (copy) *std::copy_n(text, len, copy.get()) = '\0';
  return copy.release();
}

void* os_malloc_align(size_t size, size_t align) {
  align = std::max(align, alignof(void*));
  size_t room = 0;
  if (__builtin_add_overflow(size, align - 1 + sizeof(void*), &room)) return nullptr;
  void* const block = os_malloc(room);
  if (block == nullptr) return nullptr;

  void* aligned = static_cast<void**>(block) + 1;
  room -= sizeof(void*);
  std::align(align, size, aligned, room);
  *underlying_block_slot(aligned) = block;
  return aligned;
}

void* os_calloc_align(size_t size, size_t align) { return zeroed(os_malloc_align(size, align), size); }

void os_free_align(void* block) {
  if (block != nullptr) os_free(*underlying_block_slot(block));
}

int os_vsnprintf(char* buf, size_t size, const char* fmt, va_list args) { return std::vsnprintf(buf, size, fmt, args); }

int os_vasprintf_imp(char** out, const char* fmt, va_list args, os_alloc_fn alloc, void* user) {
  *out = nullptr;
  va_list measured;
  va_copy(measured, args);
  const int len = os_vsnprintf(nullptr, 0, fmt, measured);
  va_end(measured);
  if (len < 0) return format_failed(fmt);

  const size_t size = static_cast<size_t>(len) + 1;
  char* const text = static_cast<char*>(alloc(user, size));
  if (text == nullptr) return -1;
  if (os_vsnprintf(text, size, fmt, args) < 0) return format_failed(fmt);
  *out = text;
  return len;
}

int os_vasprintf(char** out, const char* fmt, va_list args) {
  constexpr os_alloc_fn from_heap = [](void* /*user*/, size_t size) { return os_malloc(size); };
  return os_vasprintf_imp(out, fmt, args, from_heap, nullptr);
}

int os_asprintf(char** out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = os_vasprintf(out, fmt, args);
  va_end(args);
  return len;
}
