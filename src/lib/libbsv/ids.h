// The numbers by which a session header names programs, operating systems and processors.
#pragma once

#include <cstdint>

/// 0 for a name that is null, empty or unknown.
uint16_t bsv_app_id(const char* name);

/// Each takes a number as decimal text, and answers "unkown(N)" for one that it does not know.
const char* bsv_app_name(const char* id_text);
const char* bsv_os_name(const char* id_text);
const char* bsv_arch_name(const char* id_text);
