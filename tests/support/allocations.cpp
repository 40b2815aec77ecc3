/*
 * Sends the library's malloc and realloc through one shared counter that answers null once it is
 * used up; the destructor puts _malloc and _realloc back.
 */
#include "support/allocations.h"

#include <cstdlib>

#include "libpal/memory/alloc.h"

namespace {

size_t allocations_left = 0;

void* limited_realloc(void* block, size_t size) {
  if (allocations_left == 0) return nullptr;
  --allocations_left;
  return _realloc(block, size);
}

}  // namespace

allocation_limit::allocation_limit(size_t allowed) {
  allocations_left = allowed;
  pl_malloc_init([](size_t size) { return limited_realloc(nullptr, size); }, limited_realloc, std::free);
}

allocation_limit::~allocation_limit() { pl_malloc_init(_malloc, _realloc, std::free); }
