// The allocator behind all memory that crosses an interface. Whoever receives a block frees it with os_free.
// A failure answers null and has already been logged. Every routine may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "libpal/basic/owner.h"

struct pl_malloc_table {
  void (*free)(void* block);
  void* (*realloc)(void* block, size_t size);
  void* (*malloc)(size_t size);
};

/// Changed only by pl_malloc_init.
extern pl_malloc_table pl_malloc_hooks;

/// Replaces the hooks, which then report their own failures. Call it before any thread is started.
void pl_malloc_init(void* (*new_malloc)(size_t), void* (*new_realloc)(void*, size_t), void (*new_free)(void*));

/// The default hooks: the C library's routines, with a log line and a stack dump on failure.
void* _malloc(size_t size);
void* _realloc(void* block, size_t size);

[[nodiscard]] void* os_malloc(size_t size);
[[nodiscard]] void* os_zalloc(size_t size);
/// Zeroed. Fails when the product does not fit in 32 bits, on every host.
[[nodiscard]] void* os_calloc(size_t count, size_t size);
[[nodiscard]] void* os_realloc(void* block, size_t size);
/// Does not zero what it adds, and logs so on every call.
[[nodiscard]] void* os_realloc0(void* block, size_t size);
void os_free(void* block);

[[nodiscard]] void* os_memdup(const void* source, size_t size);
/// Null gives null.
[[nodiscard]] char* os_strdup(const char* text);
/// At most `max_len` characters, always terminated.
[[nodiscard]] char* os_strndup(const char* text, size_t max_len);

/// `align` is a power of two. The block is released only with os_free_align.
[[nodiscard]] void* os_malloc_align(size_t size, size_t align);
[[nodiscard]] void* os_calloc_align(size_t size, size_t align);
void os_free_align(void* block);

[[gnu::format(printf, 3, 0)]] int os_vsnprintf(char* buf, size_t size, const char* fmt, va_list args);

using os_alloc_fn = void* (*)(void* user, size_t size);

/// Formats into a new block from `alloc`. Answers the length, or -1 with `*out` null.
[[gnu::format(printf, 2, 0)]] int os_vasprintf_imp(char** out, const char* fmt, va_list args, os_alloc_fn alloc,
                                                   void* user);
[[gnu::format(printf, 2, 0)]] int os_vasprintf(char** out, const char* fmt, va_list args);
[[gnu::format(printf, 2, 3)]] int os_asprintf(char** out, const char* fmt, ...);

/// Owns a block of plain data from os_malloc.
template <typename T>
using os_ptr = pl_owner<T, os_free>;
using os_text = os_ptr<char[]>;

/// An array that is not initialised, so that its pages stay untouched until they are used.
template <typename T>
[[nodiscard]] os_ptr<T[]> os_alloc_array(size_t count) {
  static_assert(std::is_trivial_v<T>);
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return os_ptr<T[]>{static_cast<T*>(os_malloc(count * sizeof(T)))};
}

/// Constructs a T in memory from os_malloc; without arguments, a zeroed one. os_delete is its counterpart.
template <typename T, typename... Args>
[[nodiscard]] T* os_new(Args&&... args) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  void* const block = os_malloc(sizeof(T));
  return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void os_delete(T* object) {
  if (object == nullptr) return;
  object->~T();
  os_free(object);
}

/// Owns an object from os_new.
template <typename T>
using os_object = pl_owner<T, os_delete<T>>;

template <typename T, typename... Args>
[[nodiscard]] os_object<T> os_make(Args&&... args) {
  return os_object<T>{os_new<T>(std::forward<Args>(args)...)};
}
