// Allocators that can be dropped with all that they hold: a slab for items of one size, a pool for blocks of any size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

struct lbuf;

struct mem_alloc_mgr {
  uint32_t flags;
  lbuf* handle;
  void* (*alloc)(lbuf* handle, size_t size);
  void (*free)(lbuf* handle, void* item);
  void (*clear)(lbuf* handle);
  void (*destroy)(lbuf* handle);
};

/// `flags` must be 0, and `name` is not kept.
[[nodiscard]] mem_alloc_mgr* mem_slab_mgr_init(uint32_t flags, const char* name, size_t item_size);
void mem_slab_mgr_exit(mem_alloc_mgr* mgr);
using mem_slab_ptr = pl_owner<mem_alloc_mgr, mem_slab_mgr_exit>;

[[nodiscard]] void* mem_slab_malloc(mem_alloc_mgr* mgr);
void mem_slab_free(mem_alloc_mgr* mgr, void* item);
void mem_slab_clear(mem_alloc_mgr* mgr);

[[nodiscard]] mem_alloc_mgr* mem_pool_mgr_init(uint32_t flags, const char* name);
void mem_pool_mgr_exit(mem_alloc_mgr* mgr);
using mem_pool_ptr = pl_owner<mem_alloc_mgr, mem_pool_mgr_exit>;

[[nodiscard]] void* mem_pool_malloc(mem_alloc_mgr* mgr, size_t size);
/// Null gives null.
[[nodiscard]] char* mem_pool_strdup(mem_alloc_mgr* mgr, const char* text);
void mem_pool_free(mem_alloc_mgr* mgr, void* block);
void mem_pool_clear(mem_alloc_mgr* mgr);
