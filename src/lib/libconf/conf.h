// Configuration files: sections of keys with text values. Names are case-sensitive. Changes stay in memory until
// conf_save. One thread uses a handle at a time. A routine that changes something answers 0, or a negative value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/string/str_map.h"
#include "libpal/string/str_vector.h"

struct conf_handle;

inline constexpr int CONF_DRIVER_INI = 0;

/// The ending of the name chooses the driver. Null when there is none, or the file is missing, unreadable or damaged.
[[nodiscard]] conf_handle* conf_load(const char* name);
/// A missing file is created empty.
[[nodiscard]] conf_handle* conf_create_load(const char* name);
[[nodiscard]] conf_handle* conf_load_imp(const char* name, bool create);
/// A configuration that has no file, and cannot be saved.
[[nodiscard]] conf_handle* conf_load_str(const char* text, int driver_id);
int conf_close(conf_handle* conf);
using conf_handle_ptr = pl_owner<conf_handle, conf_close>;

/// Replaces the file as a whole, or not at all.
[[nodiscard]] int conf_save(conf_handle* conf);
/// Prints the configuration on standard output.
int conf_dump(const conf_handle* conf);

/// A text lasts until its key is changed or the handle is closed. An absent key gives `fallback`, a malformed number 0.
const char* conf_get_str(const conf_handle* conf, const char* section, const char* key, const char* fallback);
int conf_get_int(const conf_handle* conf, const char* section, const char* key, int fallback);
uint64_t conf_get_size(const conf_handle* conf, const char* section, const char* key, uint64_t fallback);
/// Refuses a name or value that would not load back the same.
int conf_set_str(conf_handle* conf, const char* section, const char* key, const char* value);
int conf_set_int(conf_handle* conf, const char* section, const char* key, int value);

/// The same by a path: "section:key", or with a tab in place of the ':'.
const char* conf_get_path(const conf_handle* conf, const char* path, const char* fallback);
int conf_get_path_int(const conf_handle* conf, const char* path, int fallback);
uint64_t conf_get_path_size(const conf_handle* conf, const char* path, uint64_t fallback);
int conf_set_path(conf_handle* conf, const char* path, const char* value);
int conf_set_path_int(conf_handle* conf, const char* path, int value);

bool conf_has_section(const conf_handle* conf, const char* section);
bool conf_has_key(const conf_handle* conf, const char* section, const char* key);

/// New containers for str_vector_free and str_map_free; null when memory runs out.
[[nodiscard]] str_vector* conf_list_sections(const conf_handle* conf);
/// `patterns` is a list of globs like "session/*|conf".
[[nodiscard]] str_vector* conf_list_sections_match(const conf_handle* conf, const char* patterns);
[[nodiscard]] str_vector* conf_list_keys(const conf_handle* conf, const char* section);
[[nodiscard]] str_map* conf_get_section_map(const conf_handle* conf, const char* section);

int conf_del_section(conf_handle* conf, const char* section);
int conf_del_key(conf_handle* conf, const char* section, const char* key);
int conf_rename_section(conf_handle* conf, const char* old_name, const char* new_name);
int conf_rename_key(conf_handle* conf, const char* section, const char* old_name, const char* new_name);

/// A list is the values of the keys 0, 1, 2 and so on of a section, without empty and repeated ones.
[[nodiscard]] str_vector* conf_get_list(const conf_handle* conf, const char* section);
int conf_list_add(conf_handle* conf, const char* section, const char* value);
int conf_list_remove(conf_handle* conf, const char* section, const char* value);
int conf_list_clear(conf_handle* conf, const char* section);

/// One value of a file, or `fallback`, also when the file does not load. Answers `out`, empty when it is too small.
char* conf_file_get_path(const char* file, const char* path, const char* fallback, char* out, size_t size);
int conf_file_get_path_int(const char* file, const char* path, int fallback);

/// Gives the keys that both files hold the values of `source`, and saves `target`.
int conf_file_merge(const char* target, const char* source);
