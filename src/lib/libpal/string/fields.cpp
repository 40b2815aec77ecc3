#include "libpal/string/fields.h"

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/string/bounded.h"
#include "libpal/string/edit.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

constexpr char TRUE_WORDS[] = "true,t,yes,y,on,up,running,enabled,available";
constexpr char FALSE_WORDS[] = "false,f,no,n,off,down,unused,disabled,unavailable";
constexpr size_t BOOL_WORD_SIZE = 16;

std::optional<std::string_view> nth(const std::vector<std::string_view>& pieces, size_t n) {
  return n < pieces.size() ? std::optional{pieces[n]} : std::nullopt;
}

std::string_view first_of(std::string_view separators) { return separators.substr(0, 1); }

std::string_view checked_substr(const char* text, size_t offset, size_t length) {
  PL_ASSERT(length > 0, "length > 0");
  PL_ASSERT(text != nullptr, "srcstr != NULL");
  const std::string_view whole = text;
  return whole.substr(std::min(offset, whole.size()), length);
}

/// Token `n`, trimmed, of the first line that has one and that `is_wanted` accepts.
template <typename Predicate>
char* line_token(const char* text, const char* separators, size_t n, Predicate is_wanted) {
  for (const std::string_view line : sv_tokens(text, "\n")) {
    if (!is_wanted(line)) continue;
    const std::optional<std::string_view> token = nth(sv_tokens(line, separators), n);
    if (token) return sv_dup(sv_trim(*token));
  }
  return nullptr;
}

}  // namespace

bool str_list_has(const char* list, const char* separators, const char* item) {
  return std::ranges::count(sv_tokens(list, separators), std::string_view{item}) > 0;
}

int str_list_add(char* list, size_t size, const char* separators, const char* item) {
  if (str_list_has(list, separators, item)) return 0;
  return str_store_or_keep(list, size, *list != '\0' ? sv_join({list, item}, first_of(separators)) : item);
}

int str_list_del(char* list, size_t size, const char* separators, const char* item) {
  std::vector<std::string_view> items = sv_tokens(list, separators);
  std::erase(items, std::string_view{item});
  return str_store_or_keep(list, size, sv_join(items, first_of(separators)));
}

int str_tok_find(const char* text, const char* separators, const char* word) {
  const auto is_word = [word](std::string_view token) { return sv_trim(token) == word; };
  return std::ranges::any_of(sv_tokens(text, separators), is_word) ? 0 : -1;
}

char* str_get_field_buf(const char* text, const char* separators, size_t n, char* out, size_t size) {
  const std::optional<std::string_view> field = nth(sv_split(text, separators), n);
  return field && sv_store(out, size, *field) ? out : nullptr;
}

char* str_get_nth_tok(char* text, const char* separators, size_t n) {
  char* rest = nullptr;
  char* token = strtok_r(text, separators, &rest);
  for (; token != nullptr && n > 0; --n) token = strtok_r(nullptr, separators, &rest);
  return token;
}

char* str_get_nth_tok_dup(const char* text, const char* separators, size_t n) {
  const std::optional<std::string_view> token = nth(sv_tokens(text, separators), n);
  return token ? sv_dup(*token) : nullptr;
}

char* str_lines_find_field(const char* text, const char* separators, const char* key, size_t key_n, size_t n) {
  return line_token(text, separators, n, [=](std::string_view line) {
    return nth(sv_tokens(line, separators), key_n) == std::string_view{key};
  });
}

char* str_lines_grep_field(const char* text, const char* substring, const char* separators, size_t n) {
  return line_token(text, separators, n, [=](std::string_view line) { return sv_contains(line, substring); });
}

char* str_substr_buf(const char* text, size_t offset, size_t length, char* out, size_t size) {
  return sv_store_cut(out, size, checked_substr(text, offset, length));
}

char* str_substr(const char* text, size_t offset, size_t length) {
  const std::string_view piece = checked_substr(text, offset, length);
  return piece.empty() ? nullptr : sv_dup(piece);
}

char* str_get_sep_max_substr_buf(const char* text, char separator, char* out, size_t size) {
  PL_ASSERT(size >= 2, "blen>=2");
  const std::string_view head = std::string_view{text}.substr(0, size - 1);
  return sv_store_cut(out, size, head.substr(0, head.rfind(separator)));
}

int str_get_bool(const char* text) {
  char word[BOOL_WORD_SIZE];
  str_safecopy(word, sizeof word, text);
  str_tolower(word);
  if (str_list_has(TRUE_WORDS, ",", word)) return 1;
  return str_list_has(FALSE_WORDS, ",", word) ? 0 : -1;
}
