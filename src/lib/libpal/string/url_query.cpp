#include "libpal/string/url_query.h"

#include <algorithm>
#include <cinttypes>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/base64.h"
#include "libpal/string/bounded.h"
#include "libpal/string/key_value.h"
#include "libpal/string/names.h"
#include "libpal/string/number.h"
#include "libpal/string/path.h"
#include "libpal/string/percent.h"
#include "libpal/string/store.h"
#include "libpal/string/str_map.h"
#include "libpal/string/url.h"
#include "libpal/string/url_layout.h"
#include "libpal/string/view.h"
#include "libpal/utils/size_text.h"

namespace {

constexpr size_t NUMBER_TEXT_SIZE = 64;

/// `before` is the URL without its query, and `after` the query without its '?'.
sv_halves cut_query(std::string_view url) {
  const size_t mark = url_query_mark(url);
  const bool found = mark < url.size();
  return {.before = url.substr(0, mark), .after = url.substr(found ? mark + 1 : mark), .found = found};
}

std::optional<std::string> find_value(const char* text, const char* key) {
  if (text == nullptr) return std::nullopt;
  const sv_halves url = cut_query(text);
  char value[PL_MAX_URL];
  if (str_kv_get_val(url.found ? url.after.data() : text, "&", key, value, sizeof value) != 0) return std::nullopt;
  return str_percent_decoded(value);
}

template <typename T>
T get_number(const char* text, const char* key, T fallback, T (*read)(const char*)) {
  char value[NUMBER_TEXT_SIZE];
  url_get_query_val(text, key, "", value, sizeof value);
  return *value != '\0' ? read(value) : fallback;
}

std::vector<std::string_view> distinct_items(std::string_view query) {
  std::vector<std::string_view> items;
  if (query.empty()) return items;
  for (const std::string_view item : sv_split(query, "&")) {
    if (std::ranges::find(items, item) == items.end()) items.push_back(item);
  }
  return items;
}

/// The log shows a value only as far as url_masked would show it in its item.
std::string shown_value(const char* key, const char* value) {
  return url_is_secret_key(sv_of(key)) ? "***" : url_masked(sv_of(value));
}

/// Why an item cannot be set; empty when it can.
std::string refusal(const char* key, const char* value, bool escape, str_set_mode mode) {
  if (key == nullptr || value == nullptr) return "key or val cannot be null";
  if (*key == '\0') return "key cannot be empty";
  if (!str_is_key_valid(key)) return str_format("key cannot contain [%s]", STR_KEY_FORBIDDEN);
  if (!escape && !str_is_raw_val_valid(value)) {
    return str_format("escape_val cannot contain [%s]", STR_RAW_VAL_FORBIDDEN);
  }
  if (*value == '\0' && mode != del_exist) return "val cannot be empty";
  return "";
}

int set_base64(char* url, const char* key, const char* text, str_base64_flag flag) {
  char encoded[PL_MAX_URL];
  if (str_base64_encode_imp(text, sv_of(text).size() + 1, encoded, sizeof encoded, flag) < 0) return -1;
  return url_set_query_val(url, key, encoded);
}

int set_whole_item(char* url, const char* item, bool escape) {
  const sv_halves cut = sv_cut(item, '=');
  return url_set_query(url, std::string{cut.before}.c_str(), cut.after.data(), escape, set_always);
}

}  // namespace

int url_get_query_val_imp(const char* text, const char* key, const char* fallback, char* out, size_t size) {
  const std::string value = find_value(text, key).value_or(std::string{sv_of(fallback)});
  const bool fits = str_check_room(size, value, url_is_secret_key(key) ? "***" : std::string_view{value});
  sv_store_cut(out, size, fits ? value.c_str() : "");
  return fits ? 0 : -1;
}

char* url_get_query_val(const char* text, const char* key, const char* fallback, char* out, size_t size) {
  url_get_query_val_imp(text, key, fallback, out, size);
  return out;
}

char* url_get_query_dup(const char* text, const char* key, const char* fallback) {
  char value[PL_MAX_PATH];
  return os_strdup(url_get_query_val(text, key, fallback, value, sizeof value));
}

int32_t url_get_query_int(const char* text, const char* key, int32_t fallback) {
  return get_number(text, key, fallback, str_atoi);
}

int64_t url_get_query_int64(const char* text, const char* key, int64_t fallback) {
  return get_number(text, key, fallback, str_atoll);
}

uint64_t url_get_query_size(const char* text, const char* key, uint64_t fallback) {
  return get_number(text, key, fallback, str_size_parse);
}

bool url_has_query_key(const char* text, const char* key) { return find_value(text, key).has_value(); }

bool url_has_query_key2(const char* text, const char* key) {
  return cut_query(sv_of(text)).found && url_has_query_key(text, key);
}

str_map* url_get_query_map(const char* text) {
  const parsed_url url{text};
  if (*url.query == '\0') return nullptr;
  str_map_ptr map{str_map_new(STR_MAP_F_KEY_COPY | STR_MAP_F_VAL_COPY)};
  if (!map) return nullptr;

  for (const std::string_view item : distinct_items(url.query)) {
    const sv_halves cut = sv_cut(item, '=');
    if (!cut.found) {
      PL_LOG(LOG2_ERR, "str_get_key_and_val [%s] failed\n", url_masked(item).c_str());
      break;
    }
    if (str_map_set(map.get(), std::string{cut.before}.c_str(), str_percent_decoded(cut.after).c_str()) != 0) {
      return nullptr;
    }
  }
  return map.release();
}

int url_set_query(char* url, const char* key, const char* value, bool escape, str_set_mode mode) {
  if (const std::string error = refusal(key, value, escape, mode); !error.empty()) {
    PL_LOG(LOG2_ERR, "url=[%s] key=[%s] val=[%s] escape=[%d] mode=[%s] error: %s\n", url_masked(url).c_str(),
           sv_of(key).data(), shown_value(key, value).c_str(), escape, str_set_mode_name(mode), error.c_str());
    return -1;
  }

  const sv_halves old = cut_query(url);
  const std::string item = std::string{key} + '=' + (escape ? str_percent_escaped(value) : value);
  std::vector<std::string_view> items = distinct_items(old.after);
  str_set_item(items, mode, item);
  return str_store_or_keep(url, PL_MAX_URL, std::string{old.before} + (items.empty() ? "" : "?") + sv_join(items, "&"));
}

int url_set_query_mode(char* url, const char* key, const char* value, str_set_mode mode) {
  return url_set_query(url, key, value, true, mode);
}

int url_set_query_int(char* url, const char* key, int32_t value, str_set_mode mode) {
  return url_set_query_int64(url, key, value, mode);
}

int url_set_query_int64(char* url, const char* key, int64_t value, str_set_mode mode) {
  return url_set_query_mode(url, key, str_format("%" PRIi64, value).c_str(), mode);
}

int url_set_query_val(char* url, const char* key, const char* value) {
  return url_set_query_mode(url, key, value, set_always);
}

int url_set_query_str(char* url, const char* key, const char* value) { return url_set_query_val(url, key, value); }

int url_set_query_raw(char* url, const char* key, const char* value) {
  return url_set_query(url, key, value, false, set_always);
}

int url_set_query_num(char* url, const char* key, int32_t value) {
  return url_set_query_int(url, key, value, set_always);
}

int url_set_query_num64(char* url, const char* key, int64_t value) {
  return url_set_query_int64(url, key, value, set_always);
}

int url_set_query_base64(char* url, const char* key, const char* text) {
  return set_base64(url, key, text, STR_BASE64_STD);
}

int url_set_query_base64url(char* url, const char* key, const char* text) {
  return set_base64(url, key, text, STR_BASE64_URL);
}

int url_set_query_kv(char* url, const char* item) { return set_whole_item(url, item, true); }

int url_set_query_kv_raw(char* url, const char* item) { return set_whole_item(url, item, false); }

int url_del_query(char* url, const char* key) { return url_set_query_mode(url, key, "", del_exist); }

int url_add_query(char* url, const char* item) {
  return str_store_or_keep(url, PL_MAX_URL, std::string{url} + (cut_query(url).found ? '&' : '?') + item);
}

int url_add_path(char* url, const char* path) {
  const std::string inserted = std::string{path_has_sep_head(path) ? "" : "/"} + path;
  return str_store_or_keep(url, PL_MAX_URL, std::string{url}.insert(url_query_mark(url), inserted));
}
