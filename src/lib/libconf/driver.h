// What a configuration format implements. `data` is the driver's own record of one open configuration.
#pragma once

#include <cstdint>

struct str_vector;

/// A slot answers as the conf_ routine of its name does.
struct conf_ops {
  int32_t id;
  int (*match)(const char* name);  ///< 0 when the driver handles a file of this name.
  void* (*load)(const char* name, bool create);
  void* (*load_str)(const char* text);
  void (*close)(void* data);
  const char* (*get)(const void* data, const char* section, const char* key, const char* fallback);
  int (*set)(void* data, const char* section, const char* key, const char* value);
  str_vector* (*list_sections)(const void* data);
  str_vector* (*list_keys)(const void* data, const char* section);
  int (*del_section)(void* data, const char* section);
  int (*del_key)(void* data, const char* section, const char* key);
  int (*rename_section)(void* data, const char* old_name, const char* new_name);
  int (*rename_key)(void* data, const char* section, const char* old_name, const char* new_name);
  int (*dump)(const void* data);
  int (*save)(void* data);
};

struct conf_handle {
  void* data;
  const conf_ops* ops;
};
