// Running out of memory on purpose, through the library's own allocation hooks.
#pragma once

#include <cstddef>

/// While it lives, os_malloc and os_realloc succeed `allowed` more times and then fail. For a test with one thread.
class allocation_limit {
 public:
  explicit allocation_limit(size_t allowed);
  allocation_limit(const allocation_limit&) = delete;
  allocation_limit& operator=(const allocation_limit&) = delete;
  ~allocation_limit();
};
