// Logging set up from a configuration, and the variable that changes the level at run time.
#pragma once

#include <cstddef>

#include "libpal/basic/log.h"
#include "libpal/value/registry.h"

/// As log2_init_file. `type` says what `conf` is: "ini_file" for a path, "ini_str" for the text itself.
/// A configuration that cannot be loaded leaves the defaults.
log2_ctx* log2_init_imp(const char* type, const char* conf, const char* name);
log2_ctx* log2_init_str(const char* text, const char* name);

/// Registers the variable "log.level". Answers 0, or -1 when the manager already holds that name.
int log2_add_dvar(dvar_mgr* mgr);
int log2_dvar_get(char* buf, size_t size);
/// `errbuf` holds 4096 bytes.
int log2_dvar_set(const char* text, char* errbuf);

const char* log2_level_names_text();
/// Lines like "log.verb=8".
const char* log2_level_values_text();
