#include "libpal/string/str_vector.h"

#include <strings.h>

#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/search.h"
#include "libpal/string/slots.h"
#include "libpal/string/view.h"
#include "libpal/utils/sort.h"

namespace {

bool has_flag(const str_vector* vector, uint32_t flag) { return (vector->flags & flag) != 0; }

bool make_room(str_vector* vector) {
  if (vector->count < vector->capacity) return true;
  const uint64_t doubled = std::max<uint64_t>(uint64_t{vector->capacity} * 2, SLOTS_FIRST_CAPACITY);
  return slots_resize(vector->items, vector->count, vector->capacity, doubled);
}

void drop_items(str_vector* vector) {
  for (char*& item : *vector) slots_release(item, vector->flags);
  vector->count = 0;
}

bool equals(const char* a, const char* b, bool nocase) { return (nocase ? strcasecmp(a, b) : std::strcmp(a, b)) == 0; }

int find(const str_vector* vector, const char* text, bool nocase) {
  char** const found = std::ranges::find_if(*vector, [=](const char* item) { return equals(item, text, nocase); });
  return found != vector->end() ? static_cast<int>(found - vector->begin()) : -1;
}

/// Empties the vector, and answers its private copy of `text`, which may be one of the old items.
char* start_split(str_vector* vector, std::string_view text) {
  if (!sv_store(vector->split_copy, vector->split_copy_size, text)) {
    os_free(std::exchange(vector->split_copy, sv_dup(text)));
    vector->split_copy_size = vector->split_copy != nullptr ? text.size() + 1 : 0;
  }
  drop_items(vector);
  return vector->split_copy;
}

int finish_split(str_vector* vector, bool pushed_all) {
  if (pushed_all && str_vector_terminate(vector) == 0) return 0;
  drop_items(vector);
  return -1;
}

bool push(str_vector* vector, const char* text) { return str_vector_push_back(vector, text) == 0; }

bool push_fields(str_vector* vector, char* rest, const char* separators, size_t limit) {
  for (size_t field = 1; rest != nullptr; ++field) {
    if (field == limit) return *rest == '\0' || push(vector, rest);
    if (!push(vector, strsep(&rest, separators))) return false;
  }
  return true;
}

bool push_quoted_fields(str_vector* vector, char* field, const char* separators, const char* quotes) {
  bool in_quotes = false;
  for (char* c = field; *c != '\0'; ++c) {
    if (sv_contains(quotes, *c)) {
      in_quotes = !in_quotes;
    } else if (!in_quotes && sv_contains(separators, *c)) {
      *c = '\0';
      if (!push(vector, std::exchange(field, c + 1))) return false;
    }
  }
  return *field == '\0' || push(vector, field);
}

}  // namespace

void str_vector_init(str_vector* vector, uint32_t flags) { *vector = {.flags = slots_flags(flags, CMP_ARRAY_ADDRESS)}; }

str_vector* str_vector_new(uint32_t flags) {
  str_vector* const vector = os_new<str_vector>();
  if (vector == nullptr) return nullptr;
  str_vector_init(vector, flags);
  vector->heap_owned = true;
  return vector;
}

str_vector* str_vector_free(str_vector* vector) {
  if (vector == nullptr) return nullptr;
  str_vector_clear(vector);
  if (vector->heap_owned) os_delete(vector);
  return nullptr;
}

void str_vector_clear(str_vector* vector) {
  str_vector_reset(vector);
  os_free(std::exchange(vector->items, nullptr));
  vector->capacity = 0;
}

void str_vector_reset(str_vector* vector) {
  drop_items(vector);
  os_free(std::exchange(vector->split_copy, nullptr));
  vector->split_copy_size = 0;
}

int str_vector_push_back(str_vector* vector, const char* text) {
  if (!PL_VERIFY(text != nullptr, "str!=NULL")) return -1;
  if (has_flag(vector, STR_VECTOR_F_SKIP_EMPTY) && *text == '\0') return 0;
  if (has_flag(vector, STR_VECTOR_F_UNIQUE) && str_vector_find(vector, text) >= 0) return 0;

  char* const item = make_room(vector) ? slots_adopt(text, vector->flags) : nullptr;
  if (item == nullptr) return -1;
  vector->items[vector->count++] = item;
  return 0;
}

int str_vector_terminate(str_vector* vector) {
  if (!make_room(vector)) return -1;
  *vector->end() = nullptr;
  return 0;
}

int str_vector_find(const str_vector* vector, const char* text) {
  return find(vector, text, has_flag(vector, STR_VECTOR_F_NOCASE));
}

int str_vector_find_str(const str_vector* vector, const char* text) { return find(vector, text, false); }

int str_vector_find_nocase(const str_vector* vector, const char* text) { return find(vector, text, true); }

int str_vector_remove(str_vector* vector, const char* text) {
  const std::string unwanted = text;  // `text` may be an item that is about to be freed.
  const uint32_t old_count = vector->count;
  for (int at = 0; (at = str_vector_find(vector, unwanted.c_str())) >= 0; --vector->count) {
    slots_release(vector->items[at], vector->flags);
    std::rotate(vector->begin() + at, vector->begin() + at + 1, vector->end());
  }
  return vector->count < old_count ? 0 : -1;
}

void str_vector_sort(str_vector* vector) {
  if (vector->count > 0) pl_qsort3(vector->items, vector->count, sizeof(char*), slots_comparator(vector->flags));
}

int str_split(const char* text, const char* separators, str_vector* vector) {
  return str_split_n(text, separators, vector, 0);
}

int str_split_n(const char* text, const char* separators, str_vector* vector, size_t limit) {
  char* const copy = start_split(vector, text);
  return finish_split(vector, copy != nullptr && push_fields(vector, copy, separators, limit));
}

int str_split_esape(const char* text, const char* separators, const char* quotes, str_vector* vector) {
  const size_t quote_count = quotes != nullptr ? str_count_in_set(text, quotes) : 0;
  if (quote_count == 0) return str_split(text, separators, vector);
  if (quote_count % 2 != 0) {
    PL_LOG(LOG2_ERR, "syntax error\n");
    return finish_split(vector, false);
  }
  char* const copy = start_split(vector, text);
  return finish_split(vector, copy != nullptr && push_quoted_fields(vector, copy, separators, quotes));
}

int str_vector_from_zz(const char* list, int limit, str_vector* vector) {
  drop_items(vector);
  const size_t end = limit >= 0 ? static_cast<size_t>(limit) : SIZE_MAX;
  for (size_t at = 0; at < end && list[at] != '\0'; at += std::strlen(list + at) + 1) {
    if (!push(vector, list + at)) return finish_split(vector, false);
  }
  return finish_split(vector, true);
}
