#include "libpal/memory/lbuf.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "libpal/basic/assert.h"
#include "libpal/comm/list.h"
#include "libpal/memory/alloc.h"

struct lbuf {
  os_text name;
  lbuf_opts opts;
  /// Guards `blocks` and `count`. Recursive, so that the holder of lbuf_lock can allocate and release.
  std::recursive_mutex mutex;
  list_head blocks;
  uint64_t count;
};

namespace {

/// Stands in front of the caller's data, and leaves that aligned for any type.
struct alignas(std::max_align_t) block_header {
  list_node node;
  size_t size;
};

block_header* header_of(void* data) { return static_cast<block_header*>(data) - 1; }

void* data_of(list_node* node) {
  return static_cast<block_header*>(list_node_record(node, offsetof(block_header, node))) + 1;
}

void* allocate(lbuf* lb, size_t size, void* (*alloc)(size_t)) {
  if (size > SIZE_MAX - sizeof(block_header)) return nullptr;
  auto* const header = static_cast<block_header*>(alloc(sizeof(block_header) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  void* const data = header + 1;
  if (lb->opts.init_cb != nullptr) lb->opts.init_cb(data, lb->opts.user_data);

  const std::lock_guard lock{lb->mutex};
  list_add_tail(&lb->blocks, &header->node);
  ++lb->count;
  return data;
}

void* allocate_item(lbuf* lb, void* (*alloc)(size_t)) {
  return PL_VERIFY(lb->opts.item_size != 0, "B->item_size != 0") ? allocate(lb, lb->opts.item_size, alloc) : nullptr;
}

void* oldest_block(lbuf* lb) {
  const std::lock_guard lock{lb->mutex};
  return list_empty(&lb->blocks) ? nullptr : data_of(lb->blocks.next);
}

}  // namespace

lbuf* lbuf_init(const lbuf_opts* opts) {
  os_object<lbuf> lb = os_make<lbuf>();
  if (!lb) return nullptr;
  list_head_init(&lb->blocks);
  if (opts == nullptr) return lb.release();

  lb->name.reset(os_strdup(opts->name));
  if (opts->name != nullptr && !lb->name) return nullptr;
  lb->opts = *opts;
  lb->opts.name = lb->name.get();
  return lb.release();
}

void lbuf_destroy(lbuf* lb) {
  if (lb != nullptr) lbuf_clear(lb);
  os_delete(lb);
}

void* lbuf_malloc(lbuf* lb, size_t size) { return allocate(lb, size, os_malloc); }

void* lbuf_malloc0(lbuf* lb, size_t size) { return allocate(lb, size, os_zalloc); }

void* lbuf_slab_malloc(lbuf* lb) { return allocate_item(lb, os_malloc); }

void* lbuf_slab_malloc0(lbuf* lb) { return allocate_item(lb, os_zalloc); }

void* lbuf_realloc(lbuf* lb, void* data, size_t size) {
  if (data == nullptr) return lbuf_malloc(lb, size);
  if (size == 0) {
    lbuf_free(lb, data);
    return nullptr;
  }
  const size_t old_size = header_of(data)->size;
  if (size <= old_size) return data;

  void* const moved = lbuf_malloc(lb, size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, data, old_size);
  lbuf_free(lb, data);
  return moved;
}

char* lbuf_strdup(lbuf* lb, const char* text) {
  return text != nullptr ? lbuf_strndup(lb, text, std::strlen(text)) : nullptr;
}

char* lbuf_strndup(lbuf* lb, const char* text, size_t max_len) {
  const size_t len = strnlen(text, max_len);
  char* const copy = static_cast<char*>(lbuf_malloc(lb, len + 1));
  if (copy != nullptr) *std::copy_n(text, len, copy) = '\0';
  return copy;
}

char* lbuf_asprintf(lbuf* lb, const char* fmt, ...) {
  char* text = nullptr;
  va_list args;
  va_start(args, fmt);
  lbuf_vasprintf(lb, &text, fmt, args);
  va_end(args);
  return text;
}

int lbuf_vasprintf(lbuf* lb, char** out, const char* fmt, va_list args) {
  constexpr os_alloc_fn from_lbuf = [](void* user, size_t size) { return lbuf_malloc(static_cast<lbuf*>(user), size); };
  return os_vasprintf_imp(out, fmt, args, from_lbuf, lb);
}

void lbuf_free(lbuf* lb, void* data) {
  if (data == nullptr) return;
  if (lb->opts.free_cb != nullptr) lb->opts.free_cb(data, lb->opts.user_data);

  const os_ptr<block_header> header{header_of(data)};
  const std::lock_guard lock{lb->mutex};
  list_del(&header->node);
  --lb->count;
}

void lbuf_clear(lbuf* lb) {
  while (void* const data = oldest_block(lb)) lbuf_free(lb, data);
}

uint64_t lbuf_count(lbuf* lb) {
  const std::lock_guard lock{lb->mutex};
  return lb->count;
}

bool lbuf_owns(lbuf* lb, const void* data) {
  const std::lock_guard lock{lb->mutex};
  lbuf_iter iter;
  lbuf_iter_init(&iter, lb);
  while (const void* const block = lbuf_iter_next(&iter)) {
    if (block == data) return true;
  }
  return false;
}

void lbuf_lock(lbuf* lb) { lb->mutex.lock(); }

void lbuf_unlock(lbuf* lb) { lb->mutex.unlock(); }

void lbuf_iter_init(lbuf_iter* iter, lbuf* lb) {
  PL_ASSERT(iter != nullptr, "iter != NULL");
  *iter = {.current = lb->blocks.next, .end = &lb->blocks};
}

void* lbuf_iter_next(lbuf_iter* iter) {
  PL_ASSERT(iter != nullptr, "iter != NULL");
  return iter->current != iter->end ? data_of(std::exchange(iter->current, iter->current->next)) : nullptr;
}
