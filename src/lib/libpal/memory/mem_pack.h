// Laying texts, pieces and integers into the bytes of a binary record, and reading them back.
#pragma once

#include <cstddef>
#include <cstdint>

struct mem_piece {
  const void* data;
  size_t len;
};

// Each packer answers the bytes written. When the pieces do not fit, a strict one logs that and answers -1; its twin,
// whose name ends in 2, fills the buffer and makes its last byte a NUL.

/// The texts, each with its NUL, up to a nullptr.
[[gnu::sentinel]] int mem_cat_strs(void* buf, size_t size, ...);
[[gnu::sentinel]] int mem_cat_strs2(void* buf, size_t size, ...);
int mem_cat_vec(void* buf, size_t size, const mem_piece* pieces, size_t count);
int mem_cat_vec2(void* buf, size_t size, const mem_piece* pieces, size_t count);

/// At any alignment, in the host's byte order or, with `swap`, in the other one.
uint16_t mem_get16(const void* base, size_t offset, bool swap);
uint32_t mem_get32(const void* base, size_t offset, bool swap);
uint64_t mem_get64(const void* base, size_t offset, bool swap);
void mem_put16(void* base, size_t offset, uint16_t value, bool swap);
void mem_put32(void* base, size_t offset, uint32_t value, bool swap);
void mem_put64(void* base, size_t offset, uint64_t value, bool swap);
