// An allocator that keeps its live blocks on a list, so that its owner can walk them and release them all at once.
// Any thread may allocate and release. A failed allocation answers null.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

struct lbuf;
struct list_node;

/// The callbacks run outside the allocator's lock, unless their caller holds it through lbuf_lock.
struct lbuf_opts {
  const char* name;
  void (*init_cb)(void* item, void* user_data);  ///< For every new block.
  void (*free_cb)(void* item, void* user_data);  ///< For every block that is released.
  void* user_data;
  size_t item_size;  ///< For lbuf_slab_malloc.
};

/// `opts` may be null.
[[nodiscard]] lbuf* lbuf_init(const lbuf_opts* opts);
/// Releases every block, and the allocator.
void lbuf_destroy(lbuf* lb);
using lbuf_ptr = pl_owner<lbuf, lbuf_destroy>;

/// A name that ends in 0 zeroes the block.
[[nodiscard]] void* lbuf_malloc(lbuf* lb, size_t size);
[[nodiscard]] void* lbuf_malloc0(lbuf* lb, size_t size);
[[nodiscard]] void* lbuf_slab_malloc(lbuf* lb);
[[nodiscard]] void* lbuf_slab_malloc0(lbuf* lb);
/// Moves a block only to make it larger. A size of 0 releases it; a failure keeps it.
[[nodiscard]] void* lbuf_realloc(lbuf* lb, void* data, size_t size);

[[nodiscard]] char* lbuf_strdup(lbuf* lb, const char* text);
[[nodiscard]] char* lbuf_strndup(lbuf* lb, const char* text, size_t max_len);
[[nodiscard, gnu::format(printf, 2, 3)]] char* lbuf_asprintf(lbuf* lb, const char* fmt, ...);
/// Answers the length, or -1.
[[gnu::format(printf, 3, 0)]] int lbuf_vasprintf(lbuf* lb, char** out, const char* fmt, va_list args);

void lbuf_free(lbuf* lb, void* data);
/// Meanwhile no other thread may release a block.
void lbuf_clear(lbuf* lb);

uint64_t lbuf_count(lbuf* lb);
/// Whether `data` is the start of a live block.
bool lbuf_owns(lbuf* lb, const void* data);

/// Keeps other threads out. The holder may still call every routine.
void lbuf_lock(lbuf* lb);
void lbuf_unlock(lbuf* lb);

/// Walks the blocks from the oldest on, and takes no lock. The caller may release the block that it was just given.
struct lbuf_iter {
  list_node* current;
  const list_node* end;
};

void lbuf_iter_init(lbuf_iter* iter, lbuf* lb);
/// Null after the last block.
void* lbuf_iter_next(lbuf_iter* iter);
