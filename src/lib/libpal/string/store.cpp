#include "libpal/string/store.h"

#include <cerrno>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

std::string str_masked_head(std::string_view text) {
  char head[QUOTED_HEAD_SIZE];
  return str_get_head(url_masked(text).c_str(), head, sizeof head);
}

bool str_check_room(size_t size, std::string_view text) { return str_check_room(size, text, text); }

bool str_check_room(size_t size, std::string_view text, std::string_view shown) {
  if (text.size() < size) return true;
  PL_LOG(LOG2_ERR, "need_size=%zu buf_size=%zu head=[%s]\n", text.size() + 1, size, str_masked_head(shown).c_str());
  pl_dump_stack();
  errno = ERANGE;
  return false;
}

int str_store_or_keep(char* dest, size_t size, std::string_view text) {
  PL_ASSERT(dest != nullptr && size > 0, "(dest) != NULL && (size) > 0");
  if (!str_check_room(size, text)) return -1;
  sv_store_cut(dest, size, text);
  return 0;
}

int str_store_or_clear(char* dest, size_t size, std::string_view text) {
  if (str_store_or_keep(dest, size, text) == 0) return 0;
  dest[0] = '\0';
  return -1;
}

char* str_stored(char* dest, size_t size, std::string_view text) {
  str_store_or_clear(dest, size, text);
  return dest;
}

char* str_shrink_to(char* text, std::string_view result) { return sv_store_cut(text, result.size() + 1, result); }
