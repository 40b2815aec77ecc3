#include "libconf/conf.h"

#include "libconf/driver.h"
#include "libconf/ini/ini_conf.h"
#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"

namespace {

/// The first driver that accepts a name is the only one tried.
constexpr const conf_ops* DRIVERS[] = {&ini_conf};

conf_handle* new_handle(const conf_ops* ops, void* data) {
  if (data == nullptr) return nullptr;
  conf_handle* const conf = os_new<conf_handle>(conf_handle{.data = data, .ops = ops});
  if (conf == nullptr) ops->close(data);
  return conf;
}

}  // namespace

conf_handle* conf_load(const char* name) { return conf_load_imp(name, false); }

conf_handle* conf_create_load(const char* name) { return conf_load_imp(name, true); }

conf_handle* conf_load_imp(const char* name, bool create) {
  if (!PL_VERIFY(name != nullptr, "name != NULL")) return nullptr;
  for (const conf_ops* ops : DRIVERS) {
    if (ops->match(name) == 0) return new_handle(ops, ops->load(name, create));
  }
  return nullptr;
}

conf_handle* conf_load_str(const char* text, int driver_id) {
  for (const conf_ops* ops : DRIVERS) {
    if (ops->id == driver_id) return new_handle(ops, ops->load_str(text));
  }
  return nullptr;
}

int conf_close(conf_handle* conf) {
  if (conf != nullptr) conf->ops->close(conf->data);
  os_delete(conf);
  return 0;
}

int conf_save(conf_handle* conf) { return conf->ops->save(conf->data); }

int conf_dump(const conf_handle* conf) { return conf->ops->dump(conf->data); }

const char* conf_get_str(const conf_handle* conf, const char* section, const char* key, const char* fallback) {
  return conf->ops->get(conf->data, section, key, fallback);
}

int conf_set_str(conf_handle* conf, const char* section, const char* key, const char* value) {
  return conf->ops->set(conf->data, section, key, value);
}

str_vector* conf_list_sections(const conf_handle* conf) { return conf->ops->list_sections(conf->data); }

str_vector* conf_list_keys(const conf_handle* conf, const char* section) {
  return conf->ops->list_keys(conf->data, section);
}

int conf_del_section(conf_handle* conf, const char* section) { return conf->ops->del_section(conf->data, section); }

int conf_del_key(conf_handle* conf, const char* section, const char* key) {
  return conf->ops->del_key(conf->data, section, key);
}

int conf_rename_section(conf_handle* conf, const char* old_name, const char* new_name) {
  return conf->ops->rename_section(conf->data, old_name, new_name);
}

int conf_rename_key(conf_handle* conf, const char* section, const char* old_name, const char* new_name) {
  return conf->ops->rename_key(conf->data, section, old_name, new_name);
}
