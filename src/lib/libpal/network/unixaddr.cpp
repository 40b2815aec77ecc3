#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/network/ipaddr.h"
#include "libpal/string/bounded.h"

void os_unixaddr_clear(os_unixaddr* unixaddr) {
  if (PL_VERIFY(unixaddr != nullptr, "unixaddr")) std::ranges::fill(unixaddr->path, '\0');
}

bool os_unixaddr_is_abstract(const os_unixaddr* unixaddr) {
  return PL_VERIFY(unixaddr != nullptr, "unixaddr") && unixaddr->abstract;
}

bool os_unixaddr_is_equal(const os_unixaddr* unixaddr, const os_unixaddr* other) {
  return PL_VERIFY(unixaddr != nullptr && other != nullptr, "unixaddr && other") &&
         std::strcmp(unixaddr->path, other->path) == 0;
}

const char* os_unixaddr_cstr(const os_unixaddr* unixaddr, char* data, size_t maxn) {
  if (!PL_VERIFY(unixaddr != nullptr && data != nullptr && maxn >= OS_UNIXADDR_CSTR_MAXN,
                 "unixaddr && data && maxn >= OS_UNIXADDR_CSTR_MAXN")) {
    return nullptr;
  }
  str_safecopy2(data, maxn, unixaddr->path);
  return data;
}

bool os_unixaddr_cstr_set(os_unixaddr* unixaddr, const char* cstr, bool abstract) {
  if (!PL_VERIFY(unixaddr != nullptr, "unixaddr") || !PL_VERIFY(cstr != nullptr, "cstr")) return false;
  unixaddr->abstract = abstract;
  str_safecopy2(unixaddr->path, sizeof unixaddr->path, cstr);
  return std::strlen(cstr) < sizeof unixaddr->path;
}
