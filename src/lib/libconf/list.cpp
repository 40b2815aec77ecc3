// Lists, stored as the numbered keys of a section.
#include <algorithm>

#include "libconf/conf.h"
#include "libpal/string/bounded.h"
#include "libpal/string/names.h"
#include "libpal/string/view.h"

namespace {

using key_list = std::vector<std::string>;

/// In the order of their numbers.
std::optional<key_list> numbered_keys(const conf_handle* conf, const char* section) {
  const str_vector_ptr all{conf_list_keys(conf, section)};
  if (!all) return std::nullopt;
  const auto numbered_end = std::partition(all->begin(), all->end(), str_is_digits);
  std::ranges::sort(all->begin(), numbered_end, {}, [](const char* key) { return sv_to_int<uint64_t>(key); });
  return key_list(all->begin(), numbered_end);
}

/// Makes `values` the keys 0 to n-1, and deletes every other numbered key.
int write_list(conf_handle* conf, const char* section, const str_vector& values) {
  std::optional<key_list> stale = numbered_keys(conf, section);
  if (!stale) return -1;
  for (uint32_t i = 0; i < values.count; ++i) {
    const std::string key = str_format("%u", i);
    if (conf_set_str(conf, section, key.c_str(), values.items[i]) != 0) return -1;
    std::erase(*stale, key);
  }
  for (const std::string& key : *stale) conf_del_key(conf, section, key.c_str());
  return 0;
}

}  // namespace

str_vector* conf_get_list(const conf_handle* conf, const char* section) {
  const std::optional<key_list> keys = numbered_keys(conf, section);
  str_vector_ptr values{str_vector_new(STR_VECTOR_F_OWN | STR_VECTOR_F_SKIP_EMPTY | STR_VECTOR_F_UNIQUE)};
  if (!keys || !values) return nullptr;
  for (const std::string& key : *keys) {
    if (str_vector_push_back(values.get(), conf_get_str(conf, section, key.c_str(), "")) != 0) return nullptr;
  }
  return values.release();
}

int conf_list_add(conf_handle* conf, const char* section, const char* value) {
  const str_vector_ptr values{conf_get_list(conf, section)};
  if (!values) return -1;
  if (str_vector_find(values.get(), value) >= 0) return 0;
  return str_vector_push_back(values.get(), value) == 0 ? write_list(conf, section, *values) : -1;
}

int conf_list_remove(conf_handle* conf, const char* section, const char* value) {
  const str_vector_ptr values{conf_get_list(conf, section)};
  if (!values) return -1;
  str_vector_remove(values.get(), value);
  return write_list(conf, section, *values);
}

int conf_list_clear(conf_handle* conf, const char* section) { return write_list(conf, section, str_vector{}); }
