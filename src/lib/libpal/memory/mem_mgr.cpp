#include "libpal/memory/mem_mgr.h"

#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"
#include "libpal/memory/lbuf.h"

namespace {

mem_alloc_mgr* new_manager(uint32_t flags, size_t item_size, void* (*alloc)(lbuf*, size_t)) {
  PL_ASSERT(flags == 0, "0");
  const lbuf_opts opts{.item_size = item_size};
  lbuf_ptr blocks{lbuf_init(&opts)};
  os_object<mem_alloc_mgr> mgr = os_make<mem_alloc_mgr>();
  if (!blocks || !mgr) return nullptr;
  *mgr = {.handle = blocks.release(), .alloc = alloc, .free = lbuf_free, .clear = lbuf_clear, .destroy = lbuf_destroy};
  return mgr.release();
}

}  // namespace

mem_alloc_mgr* mem_pool_mgr_init(uint32_t flags, const char* /*name*/) { return new_manager(flags, 0, lbuf_malloc); }

void mem_pool_mgr_exit(mem_alloc_mgr* mgr) {
  if (mgr != nullptr) mgr->destroy(mgr->handle);
  os_delete(mgr);
}

void* mem_pool_malloc(mem_alloc_mgr* mgr, size_t size) { return mgr->alloc(mgr->handle, size); }

char* mem_pool_strdup(mem_alloc_mgr* mgr, const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = std::strlen(text) + 1;
  void* const copy = mem_pool_malloc(mgr, size);
  return copy != nullptr ? static_cast<char*>(std::memcpy(copy, text, size)) : nullptr;
}

void mem_pool_free(mem_alloc_mgr* mgr, void* block) {
  if (mgr->free != nullptr) mgr->free(mgr->handle, block);
}

void mem_pool_clear(mem_alloc_mgr* mgr) { mgr->clear(mgr->handle); }

// A slab is a pool that ignores the size.

mem_alloc_mgr* mem_slab_mgr_init(uint32_t flags, const char* /*name*/, size_t item_size) {
  return new_manager(flags, item_size, [](lbuf* handle, size_t /*size*/) { return lbuf_slab_malloc(handle); });
}

void mem_slab_mgr_exit(mem_alloc_mgr* mgr) { mem_pool_mgr_exit(mgr); }

void* mem_slab_malloc(mem_alloc_mgr* mgr) { return mem_pool_malloc(mgr, 0); }

void mem_slab_free(mem_alloc_mgr* mgr, void* item) { mem_pool_free(mgr, item); }

void mem_slab_clear(mem_alloc_mgr* mgr) { mem_pool_clear(mgr); }
