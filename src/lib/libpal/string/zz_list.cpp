#include "libpal/string/zz_list.h"

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"

namespace {

constexpr size_t DEFAULT_LIMIT = 65536;
constexpr size_t EMPTY_LIST_SIZE = 2;

const char* next_string(const char* item) { return item + std::strlen(item) + 1; }

}  // namespace

int str_split_zz(const char* list, const char** array, size_t max, size_t* total) {
  PL_ASSERT(list != nullptr, "str!=NULL");
  size_t count = 0;
  const char* item = list;
  for (; *item != '\0'; item = next_string(item), ++count) {
    if (array == nullptr) continue;
    if (count == max) {
      PL_LOG(LOG2_ERR, "[%s] error: more '0' sep, max_sep=%zu\n", list, max);
      pl_dump_stack();
      return -1;
    }
    array[count] = item;
  }
  if (total != nullptr) *total = std::max<size_t>(item - list + 1, EMPTY_LIST_SIZE);
  return static_cast<int>(count);
}

int str_zz_len(const char* list, size_t limit) {
  if (limit == 0) limit = DEFAULT_LIMIT;
  for (size_t at = 0; at + 1 < limit; ++at) {
    if (list[at] == '\0' && list[at + 1] == '\0') return static_cast<int>(at);
  }
  return -1;
}

char* str_zz_dup(const char* list, size_t max) {
  size_t total = 0;
  const size_t count = str_split_zz(list, nullptr, 0, &total);
  return count <= max ? static_cast<char*>(os_memdup(list, total)) : nullptr;
}

int str_zz_find(const char* list, const char* text) {
  for (int index = 0; *list != '\0'; list = next_string(list), ++index) {
    if (std::strcmp(list, text) == 0) return index;
  }
  return -1;
}
