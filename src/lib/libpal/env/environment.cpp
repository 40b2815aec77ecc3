#include "libpal/env/environment.h"

#include <cerrno>
#include <cstdlib>

#include "libpal/string/bounded.h"
#include "libpal/string/number.h"
#include "libpal/utils/size_text.h"

const char* os_getenv(const char* name) { return std::getenv(name); }

uint64_t os_getenv_size(const char* name) {
  const char* const value = os_getenv(name);
  return value != nullptr ? str_size_parse(value) : 0;
}

int os_getenv_int(const char* name) {
  const char* const value = os_getenv(name);
  return value != nullptr ? str_atoi(value) : 0;
}

int os_setenv(const char* name, const char* value, bool overwrite) { return setenv(name, value, overwrite ? 1 : 0); }

int os_setenv_fmt(const char* name, const char* fmt, ...) {
  char value[256];
  va_list args;
  va_start(args, fmt);
  const int length = str_vsprintf_s(value, sizeof value, fmt, args);
  va_end(args);

  if (length >= 0 && static_cast<size_t>(length) < sizeof value) return os_setenv(name, value, true);
  errno = ERANGE;
  return -1;
}

int os_unsetenv(const char* name) { return unsetenv(name); }
