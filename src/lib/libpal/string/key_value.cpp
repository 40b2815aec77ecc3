#include "libpal/string/key_value.h"

#include <cstring>

#include "libpal/string/fields.h"
#include "libpal/string/percent.h"
#include "libpal/string/search.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t ITEM_SIZE = 8192;

/// Walks the items of a text that are not empty, up to its end or to an item that is too long.
class item_reader {
 public:
  item_reader(const char* text, const char* separators) : rest_(text), separators_(separators) {}

  /// The trimmed halves of the next item, which last until the call after.
  std::optional<sv_halves> next(char kv_chr) {
    rest_ += std::strspn(rest_, separators_);
    const char* const end = *rest_ != '\0' ? str_ctok(rest_, separators_, item_, sizeof item_) : nullptr;
    if (end == nullptr) return std::nullopt;
    rest_ = end;
    const sv_halves cut = sv_cut(item_, kv_chr);
    return sv_halves{.before = sv_trim(cut.before), .after = sv_trim(cut.after), .found = cut.found};
  }

 private:
  const char* rest_;
  const char* separators_;
  char item_[ITEM_SIZE];
};

std::optional<std::string> find_value(const char* text, const char* separators, char kv_chr, std::string_view key) {
  item_reader items{text, separators};
  while (const std::optional<sv_halves> item = items.next(kv_chr)) {
    if (!item->found) break;
    if (item->before == key) return std::string{item->after};
  }
  return std::nullopt;
}

std::string_view unquoted(std::string_view value) {
  for (const std::string_view pair : {"''", "\"\"", "[]"}) {
    if (const std::string_view inner = sv_unwrap(value, pair[0], pair[1]); inner.size() != value.size()) return inner;
  }
  return value;
}

}  // namespace

int str_kv_get_val_chr(const char* text, const char* separators, char kv_chr, const char* key, char* out, size_t size) {
  const std::optional<std::string> value = find_value(text, separators, kv_chr, key);
  return value ? str_store_or_clear(out, size, *value) : -1;
}

int str_kv_get_val(const char* text, const char* separators, const char* key, char* out, size_t size) {
  return str_kv_get_val_chr(text, separators, '=', key, out, size);
}

int str_kv_get_line_val(const char* text, const char* key, char* out, size_t size) {
  return str_kv_get_val(text, "\r\n", key, out, size);
}

int str_kv_get_val_unescape(const char* text, const char* key, char* out, size_t size) {
  const std::optional<std::string> value = find_value(text, "&", '=', key);
  return value ? str_unescape_url_args(value->c_str(), out, size) : -1;
}

int str_kv_get_bracket_val(const char* text, const char* key, char* out, size_t size) {
  const std::string value = find_value(text, "\n", '=', key).value_or("");
  const std::string_view opened = sv_cut(value, '[').after;
  const size_t close = opened.rfind(']');
  return close != std::string_view::npos && sv_store(out, size, opened.substr(0, close)) ? 0 : -1;
}

int str_kv_get_val_unquote(const char* text, const char* separators, char kv_chr, const char* key, char* out,
                           size_t size) {
  const std::optional<std::string> value = find_value(text, separators, kv_chr, key);
  return value ? str_store_or_clear(out, size, unquoted(*value)) : -1;
}

int str_kv_get_line_val_unquote(const char* text, const char* key, char* out, size_t size) {
  return str_kv_get_val_unquote(text, "\n", '=', key, out, size);
}

int str_kv_get_key(const char* text, const char* separators, char kv_chr, const char* value, char* out, size_t size) {
  item_reader items{text, separators};
  while (const std::optional<sv_halves> item = items.next(kv_chr)) {
    if (item->found && item->after == value) return str_store_or_clear(out, size, item->before);
  }
  return -1;
}

int str_get_key_and_val(const char* item, const char* separators, char* key, size_t key_size, char* value,
                        size_t value_size) {
  if (str_get_field_buf(item, separators, 0, key, key_size) == nullptr) return -1;
  return str_get_field_buf(item, separators, 1, value, value_size) != nullptr ? 0 : -1;
}

int str_kv_update(char* list, size_t size, const char* separator, str_set_mode mode, const char* key,
                  const char* value) {
  const std::string item = std::string{key}.append("=").append(sv_of(value));
  std::vector<std::string_view> items = sv_tokens(list, separator);
  str_set_item(items, mode, item);
  return str_store_or_keep(list, size, sv_join(items, separator));
}

int str_kv_add_escaped(char* list, size_t size, const char* key, const char* value) {
  const char* const separator = *list != '\0' ? "&" : "";
  return str_store_or_keep(list, size, std::string{list} + separator + key + '=' + str_percent_escaped(value));
}
