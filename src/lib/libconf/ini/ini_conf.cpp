#include "libconf/ini/ini_conf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "libconf/conf.h"
#include "libconf/ini/line.h"
#include "libconf/ini/reader.h"
#include "libconf/ini/writer.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/os/guarded_name.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/glob.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "libpal/vfile/vfile.h"

namespace {

constexpr mode_t CREATED_MODE = 0666;

struct ini_data {
  std::string path;  ///< Empty for a configuration made from a text.
  dictionary entries;
};

dictionary& entries_of(void* data) { return static_cast<ini_data*>(data)->entries; }
const dictionary& entries_of(const void* data) { return static_cast<const ini_data*>(data)->entries; }

void* new_data(const char* path, std::optional<dictionary> entries) {
  return entries ? os_new<ini_data>(ini_data{.path = path, .entries = std::move(*entries)}) : nullptr;
}

bool is_section_name(const char* name) {
  return *name != '\0' && !sv_contains(name, '\t') && ini_section_line(name).has_value();
}

/// A new vector of the names that `name_of` finds in the slots.
template <typename Naming>
str_vector* list_names(const void* data, Naming name_of) {
  str_vector_ptr names{str_vector_new(STR_VECTOR_F_OWN)};
  if (!names) return nullptr;
  for (const dictionary_slot& slot : entries_of(data).slots) {
    const std::optional<std::string_view> name = name_of(slot);
    if (name && str_vector_push_back(names.get(), std::string{*name}.c_str()) != 0) return nullptr;
  }
  return names.release();
}

int ini_conf_match(const char* name) {
  return pl_glob_match_list_nocase(name, "*.ini|*.zbi|*.inf|*.cfg|*.dat") ? 0 : -1;
}

/// Opening to append never empties a file that is there; a link at the name is followed only as the log's is.
bool create_missing(const char* path) {
  struct stat status {};
  if (stat(path, &status) == 0 || errno != ENOENT || os_mkdir_parent(path) != 0) return true;
  return unique_fd{os_guarded_open(path, O_WRONLY | O_CREAT | O_APPEND, CREATED_MODE)}.get() >= 0;
}

void* ini_conf_load(const char* name, bool create) {
  // A name is read as a URL, as streams read it, and a save must reach the same file.
  const std::string path = parsed_url{name}.path;
  // A missing file is no failure to tell of.
  if (create ? !create_missing(path.c_str()) : access(path.c_str(), F_OK) != 0) return nullptr;
  return new_data(path.c_str(), ini_reader_load(path.c_str()));
}

void* ini_conf_load_str(const char* text) { return new_data("", ini_reader_load_str(text)); }

void ini_conf_close(void* data) { os_delete(static_cast<ini_data*>(data)); }

const char* ini_conf_get(const void* data, const char* section, const char* key, const char* fallback) {
  return ini_reader_get_str(entries_of(data), dictionary_key(section, key), fallback);
}

int ini_conf_set(void* data, const char* section, const char* key, const char* value) {
  if (value == nullptr) value = "";
  if (!ini_value_line(key, value)) return -1;
  dictionary& entries = entries_of(data);
  if (*section != '\0' && (!is_section_name(section) || dictionary_set(entries, section, nullptr) != 0)) return -1;
  return dictionary_set(entries, dictionary_key(section, key), value);
}

str_vector* ini_conf_list_sections(const void* data) {
  return list_names(data, [](const dictionary_slot& slot) {
    return slot.is_section() ? std::optional<std::string_view>{slot.key} : std::nullopt;
  });
}

str_vector* ini_conf_list_keys(const void* data, const char* section) {
  return list_names(data, [section](const dictionary_slot& slot) { return slot.name_in(section); });
}

int ini_conf_del_section(void* data, const char* section) {
  return dictionary_secremove(entries_of(data), section) == 0 ? 0 : -1;
}

int ini_conf_del_key(void* data, const char* section, const char* key) {
  return dictionary_unset(entries_of(data), dictionary_key(section, key));
}

int ini_conf_rename_section(void* data, const char* old_name, const char* new_name) {
  // Keys before the first section have no header to rename, and under a new name a save would leave them out.
  if (*old_name == '\0' || !is_section_name(new_name)) return -1;
  return dictionary_secrename(entries_of(data), old_name, new_name);
}

int ini_conf_rename_key(void* /*data*/, const char* /*section*/, const char* /*old_name*/, const char* /*new_name*/) {
  PL_LOG(LOG2_ERR, "noimpl\n");
  return -1;
}

int ini_conf_dump(const void* data) {
  const std::optional<std::string> text = ini_writer_text(entries_of(data));
  return text && std::fputs(text->c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : -1;
}

int ini_conf_save(void* data) {
  const ini_data* const ini = static_cast<const ini_data*>(data);
  return ini->path.empty() ? -1 : ini_writer_save(ini->entries, ini->path.c_str());
}

}  // namespace

constexpr conf_ops ini_conf{
    .id = CONF_DRIVER_INI,
    .match = ini_conf_match,
    .load = ini_conf_load,
    .load_str = ini_conf_load_str,
    .close = ini_conf_close,
    .get = ini_conf_get,
    .set = ini_conf_set,
    .list_sections = ini_conf_list_sections,
    .list_keys = ini_conf_list_keys,
    .del_section = ini_conf_del_section,
    .del_key = ini_conf_del_key,
    .rename_section = ini_conf_rename_section,
    .rename_key = ini_conf_rename_key,
    .dump = ini_conf_dump,
    .save = ini_conf_save,
};
