// A growable byte buffer. It has no lock. A routine that answers -1 has left the buffer as it was.
#pragma once

#include <cstddef>
#include <cstdint>

/// A zeroed record is an empty buffer.
struct mem_buf {
  uint8_t* data;
  uint32_t len;
  uint32_t capacity;  ///< A multiple of 4096.
};

/// Forgets the contents without freeing them.
void mem_buf_zero(mem_buf* buf);
int mem_buf_init(mem_buf* buf, size_t capacity);
void mem_buf_fini(mem_buf* buf);

int mem_buf_reserve(mem_buf* buf, size_t capacity);
/// Leaves a NUL after the data. `bytes` must not lie inside the buffer.
int mem_buf_append(mem_buf* buf, const void* bytes, size_t size);
/// Writes nothing: neither the bytes that this adds nor a NUL.
int mem_buf_set_len(mem_buf* buf, size_t len);
/// Keeps the storage.
void mem_buf_clear(mem_buf* buf);
