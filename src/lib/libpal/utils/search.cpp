#include <cstring>

#include "libpal/memory/alloc.h"
#include "libpal/utils/sort.h"

namespace {

const char* element(const void* base, size_t index, size_t size) {
  return static_cast<const char*>(base) + index * size;
}

}  // namespace

int pl_sort_order(const void* base, size_t n, size_t size, pl_cmp_fn cmp) {
  bool rises = false;
  bool falls = false;
  for (size_t i = 1; i < n; ++i) {
    const int order = cmp(element(base, i - 1, size), element(base, i, size));
    rises |= order < 0;
    falls |= order > 0;
    if (rises && falls) return PL_ORDER_NONE;
  }
  if (rises) return PL_ORDER_ASCENDING;
  return falls ? PL_ORDER_DESCENDING : PL_ORDER_EQUAL;
}

size_t pl_unique(void* base, size_t n, size_t size, pl_cmp_fn cmp) {
  if (n < 2) return n;
  size_t kept = 1;
  for (size_t i = 1; i < n; ++i) {
    if (cmp(element(base, kept - 1, size), element(base, i, size)) == 0) continue;
    std::memmove(static_cast<char*>(base) + kept * size, element(base, i, size), size);
    ++kept;
  }
  return kept;
}

bool pl_all_distinct(const void* base, size_t n, size_t size, pl_cmp_fn cmp) {
  if (n < 2) return true;
  const os_ptr<void> copy{os_memdup(base, n * size)};
  if (!copy) return false;
  pl_qsort3(copy.get(), n, size, cmp);
  return pl_unique(copy.get(), n, size, cmp) == n;
}

int pl_bsearch(const void* key, const void* base, size_t n, size_t size, pl_cmp_fn cmp) {
  return pl_bsearch_r(key, base, n, size, cmp_without_arg, &cmp);
}

int pl_bsearch_r(const void* key, const void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg) {
  size_t from = 0;
  size_t to = n;
  while (from < to) {
    const size_t probe = from + (to - from) / 2;
    const int order = cmp(key, element(base, probe, size), arg);
    if (order == 0) return static_cast<int>(probe);
    if (order < 0) {
      to = probe;
    } else {
      from = probe + 1;
    }
  }
  return -1;
}

int pl_lfind(const void* key, const void* base, size_t n, size_t size, pl_cmp_fn cmp) {
  return pl_lfind_r(key, base, n, size, cmp_without_arg, &cmp);
}

int pl_lfind_r(const void* key, const void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg) {
  for (size_t i = 0; i < n; ++i) {
    if (cmp(key, element(base, i, size), arg) == 0) return static_cast<int>(i);
  }
  return -1;
}

size_t pl_count_equal(const void* key, const void* base, size_t n, size_t size, pl_cmp_fn cmp) {
  return pl_count_equal_r(key, base, n, size, cmp_without_arg, &cmp);
}

size_t pl_count_equal_r(const void* key, const void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (cmp(key, element(base, i, size), arg) == 0) ++count;
  }
  return count;
}
