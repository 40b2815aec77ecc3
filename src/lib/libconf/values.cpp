// Typed values, paths, whole sections and whole files, on top of the core calls.
#include "libconf/conf.h"
#include "libpal/string/bounded.h"
#include "libpal/string/glob.h"
#include "libpal/string/number.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"
#include "libpal/utils/size_text.h"

namespace {

struct conf_address {
  std::string section;
  const char* key;
};

std::optional<conf_address> split_path(const char* path) {
  const sv_halves cut = sv_cut(path, sv_contains(path, '\t') ? '\t' : ':');
  if (!cut.found) return std::nullopt;
  return conf_address{.section = std::string{cut.before}, .key = cut.after.data()};
}

int as_int(const char* value, int fallback) { return value != nullptr ? str_atoi(value) : fallback; }

uint64_t as_size(const char* value, uint64_t fallback) { return value != nullptr ? str_size_parse(value) : fallback; }

/// Answers how many values were copied, or -1.
int merge_section(conf_handle* target, const conf_handle* source, const char* section) {
  const str_vector_ptr keys{conf_list_keys(target, section)};
  if (!keys) return -1;
  int copied = 0;
  for (const char* key : *keys) {
    const char* const value = conf_get_str(source, section, key, nullptr);
    if (value == nullptr) continue;
    if (conf_set_str(target, section, key, value) != 0) return -1;
    ++copied;
  }
  return copied;
}

}  // namespace

int conf_get_int(const conf_handle* conf, const char* section, const char* key, int fallback) {
  return as_int(conf_get_str(conf, section, key, nullptr), fallback);
}

uint64_t conf_get_size(const conf_handle* conf, const char* section, const char* key, uint64_t fallback) {
  return as_size(conf_get_str(conf, section, key, nullptr), fallback);
}

int conf_set_int(conf_handle* conf, const char* section, const char* key, int value) {
  return conf_set_str(conf, section, key, str_format("%d", value).c_str());
}

const char* conf_get_path(const conf_handle* conf, const char* path, const char* fallback) {
  const std::optional<conf_address> address = split_path(path);
  return address ? conf_get_str(conf, address->section.c_str(), address->key, fallback) : fallback;
}

int conf_get_path_int(const conf_handle* conf, const char* path, int fallback) {
  return as_int(conf_get_path(conf, path, nullptr), fallback);
}

uint64_t conf_get_path_size(const conf_handle* conf, const char* path, uint64_t fallback) {
  return as_size(conf_get_path(conf, path, nullptr), fallback);
}

int conf_set_path(conf_handle* conf, const char* path, const char* value) {
  const std::optional<conf_address> address = split_path(path);
  return address ? conf_set_str(conf, address->section.c_str(), address->key, value) : -1;
}

int conf_set_path_int(conf_handle* conf, const char* path, int value) {
  return conf_set_path(conf, path, str_format("%d", value).c_str());
}

bool conf_has_section(const conf_handle* conf, const char* section) {
  const str_vector_ptr sections{conf_list_sections(conf)};
  return sections && str_vector_find_str(sections.get(), section) >= 0;
}

bool conf_has_key(const conf_handle* conf, const char* section, const char* key) {
  return conf_get_str(conf, section, key, nullptr) != nullptr;
}

str_vector* conf_list_sections_match(const conf_handle* conf, const char* patterns) {
  const str_vector_ptr sections{conf_list_sections(conf)};
  str_vector_ptr matching{str_vector_new(STR_VECTOR_F_OWN)};
  if (!sections || !matching) return nullptr;
  for (const char* section : *sections) {
    if (pl_glob_match_list(section, patterns) && str_vector_push_back(matching.get(), section) != 0) return nullptr;
  }
  return matching.release();
}

str_map* conf_get_section_map(const conf_handle* conf, const char* section) {
  const str_vector_ptr keys{conf_list_keys(conf, section)};
  str_map_ptr map{str_map_new(STR_MAP_F_KEY_COPY | STR_MAP_F_VAL_COPY)};
  if (!keys || !map) return nullptr;
  for (const char* key : *keys) {
    if (str_map_add(map.get(), key, conf_get_str(conf, section, key, "")) != 0) return nullptr;
  }
  return map.release();
}

char* conf_file_get_path(const char* file, const char* path, const char* fallback, char* out, size_t size) {
  const conf_handle_ptr conf{conf_load(file)};
  return str_stored(out, size, sv_of(conf ? conf_get_path(conf.get(), path, fallback) : fallback));
}

int conf_file_get_path_int(const char* file, const char* path, int fallback) {
  const conf_handle_ptr conf{conf_load(file)};
  return conf ? conf_get_path_int(conf.get(), path, fallback) : fallback;
}

int conf_file_merge(const char* target, const char* source) {
  const conf_handle_ptr to{conf_load(target)};
  const conf_handle_ptr from{conf_load(source)};
  const str_vector_ptr sections{to && from ? conf_list_sections(to.get()) : nullptr};
  if (!sections) return -1;

  bool changed = false;
  for (const char* section : *sections) {
    const int copied = merge_section(to.get(), from.get(), section);
    if (copied < 0) return -1;
    changed = changed || copied > 0;
  }
  return changed ? conf_save(to.get()) : 0;
}
