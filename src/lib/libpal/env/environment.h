// Environment variables. As in the C library, setting one is not safe while another thread reads any.
#pragma once

#include <cstdint>

const char* os_getenv(const char* name);
/// Both answer 0 for a variable that is not set. A size may carry a unit.
uint64_t os_getenv_size(const char* name);
int os_getenv_int(const char* name);

int os_setenv(const char* name, const char* value, bool overwrite);
/// Overwrites. A value of more than 255 characters is refused with ERANGE.
[[gnu::format(printf, 2, 3)]] int os_setenv_fmt(const char* name, const char* fmt, ...);
int os_unsetenv(const char* name);
