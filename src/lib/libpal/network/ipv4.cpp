#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"
#include "libpal/network/ipaddr.h"
#include "libpal/string/bounded.h"

namespace {

constexpr uint32_t IPV4_LOOPBACK = 0x7f000001;

uint32_t as_number(const os_ipv4& ipv4) { return load_be<uint32_t>(ipv4.addr); }

}  // namespace

void os_ipv4_clear(os_ipv4* ipv4) {
  if (PL_VERIFY(ipv4 != nullptr, "ipv4")) *ipv4 = {};
}

bool os_ipv4_is_any(const os_ipv4* ipv4) { return !PL_VERIFY(ipv4 != nullptr, "ipv4") || as_number(*ipv4) == 0; }

bool os_ipv4_is_loopback(const os_ipv4* ipv4) {
  return PL_VERIFY(ipv4 != nullptr, "ipv4") && as_number(*ipv4) == IPV4_LOOPBACK;
}

bool os_ipv4_is_equal(const os_ipv4* ipv4, const os_ipv4* other) {
  return PL_VERIFY(ipv4 != nullptr && other != nullptr, "ipv4 && other") && as_number(*ipv4) == as_number(*other);
}

bool os_ipv4_cstr_set(os_ipv4* ipv4, const char* cstr) {
  if (!PL_VERIFY(cstr != nullptr, "cstr")) return false;

  os_ipv4 parsed{};
  size_t part = 0;
  for (const char c : std::string_view{cstr}) {
    if (c == '.') {
      if (++part == std::size(parsed.addr)) return false;
      continue;
    }
    const int value = parsed.addr[part] * 10 + (c - '0');
    if (c < '0' || c > '9' || value > UINT8_MAX) return false;
    parsed.addr[part] = value;
  }
  if (part + 1 != std::size(parsed.addr)) return false;

  if (ipv4 != nullptr) *ipv4 = parsed;
  return true;
}

const char* os_ipv4_cstr(const os_ipv4* ipv4, char* data, size_t maxn) {
  if (!PL_VERIFY(ipv4 != nullptr && data != nullptr && maxn >= OS_IPV4_CSTR_MAXN,
                 "ipv4 && data && maxn >= OS_IPV4_CSTR_MAXN")) {
    return nullptr;
  }
  str_sprintf_s(data, maxn, "%u.%u.%u.%u", ipv4->addr[0], ipv4->addr[1], ipv4->addr[2], ipv4->addr[3]);
  return data;
}

int os_ipv4_same_subnet(const char* first, const char* mask, const char* second) {
  os_ipv4 a;
  os_ipv4 b;
  os_ipv4 bits;
  if (!os_ipv4_cstr_set(&a, first) || !os_ipv4_cstr_set(&bits, mask) || !os_ipv4_cstr_set(&b, second)) return -1;
  return ((as_number(a) ^ as_number(b)) & as_number(bits)) == 0 ? 1 : 0;
}

bool os_ipv4_text_valid(const char* cstr) { return os_ipv4_cstr_set(nullptr, cstr); }
