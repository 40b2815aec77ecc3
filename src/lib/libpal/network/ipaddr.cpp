#include "libpal/network/ipaddr.h"

#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/string/bounded.h"

namespace {

constexpr uint8_t HAS_ADDRESS = 0x1;
constexpr int FAMILY_SHIFT = 1;

os_ipaddr_kind family_of(const os_ipaddr& ipaddr) {
  return static_cast<os_ipaddr_kind>(ipaddr.family_flags >> FAMILY_SHIFT);
}

bool has_address(const os_ipaddr& ipaddr) { return (ipaddr.family_flags & HAS_ADDRESS) != 0; }
bool holds(const os_ipaddr& ipaddr, os_ipaddr_kind family) {
  return has_address(ipaddr) && family_of(ipaddr) == family;
}

void set_flags(os_ipaddr& ipaddr, os_ipaddr_kind family, bool present) {
  ipaddr.family_flags = family << FAMILY_SHIFT | (present ? HAS_ADDRESS : 0);
}

template <typename Part>
void store_part(os_ipaddr* ipaddr, Part os_ipaddr::*member, os_ipaddr_kind family, const Part* part) {
  if (!PL_VERIFY(ipaddr != nullptr, "ipaddr")) return;
  if (part == nullptr) return os_ipaddr_ip_clear(ipaddr);
  // The source may be this record's own address.
  std::memmove(&(ipaddr->*member), part, sizeof *part);
  set_flags(*ipaddr, family, true);
}

/// Parses into `parsed`, which a failure may leave half filled.
bool parse(os_ipaddr& parsed, const char* cstr, os_ipaddr_kind kind) {
  set_flags(parsed, kind, true);
  switch (kind) {
    case OS_IPADDR_NONE: return parse(parsed, cstr, OS_IPADDR_IPV4) || parse(parsed, cstr, OS_IPADDR_IPV6);
    case OS_IPADDR_IPV4: return os_ipv4_cstr_set(&parsed.ipv4, cstr);
    case OS_IPADDR_IPV6: return os_ipv6_cstr_set(&parsed.ipv6, cstr);
    case OS_IPADDR_UNIX: return os_unixaddr_cstr_set(&parsed.unixaddr, cstr, false);
  }
  return false;
}

}  // namespace

void os_ipaddr_clear(os_ipaddr* ipaddr) {
  if (PL_VERIFY(ipaddr != nullptr, "ipaddr")) *ipaddr = {};
}

void os_ipaddr_copy(os_ipaddr* ipaddr, const os_ipaddr* copied) {
  if (PL_VERIFY(ipaddr != nullptr && copied != nullptr, "ipaddr && copied")) *ipaddr = *copied;
}

os_ipaddr_kind os_ipaddr_family(const os_ipaddr* ipaddr) {
  return PL_VERIFY(ipaddr != nullptr, "ipaddr") ? family_of(*ipaddr) : OS_IPADDR_NONE;
}

os_ipaddr_kind os_ipaddr_family_set(os_ipaddr* ipaddr, os_ipaddr_kind family) {
  if (!PL_VERIFY(ipaddr != nullptr, "ipaddr")) return OS_IPADDR_NONE;
  if (family_of(*ipaddr) == OS_IPADDR_IPV4 && family == OS_IPADDR_IPV6) ipaddr->ipv6 = os_ipv6_mapped(ipaddr->ipv4);
  set_flags(*ipaddr, family, has_address(*ipaddr) && family != OS_IPADDR_NONE);
  return family;
}

uint16_t os_ipaddr_port(const os_ipaddr* ipaddr) { return PL_VERIFY(ipaddr != nullptr, "ipaddr") ? ipaddr->port : 0; }

void os_ipaddr_port_set(os_ipaddr* ipaddr, uint16_t port) {
  if (PL_VERIFY(ipaddr != nullptr, "ipaddr")) ipaddr->port = port;
}

void os_ipaddr_ip_clear(os_ipaddr* ipaddr) {
  if (PL_VERIFY(ipaddr != nullptr, "ipaddr")) set_flags(*ipaddr, family_of(*ipaddr), false);
}

bool os_ipaddr_ip_is_empty(const os_ipaddr* ipaddr) {
  return !PL_VERIFY(ipaddr != nullptr, "ipaddr") || !has_address(*ipaddr);
}

bool os_ipaddr_is_empty(const os_ipaddr* ipaddr) { return os_ipaddr_ip_is_empty(ipaddr); }

bool os_ipaddr_ip_is_any(const os_ipaddr* ipaddr) {
  if (os_ipaddr_ip_is_empty(ipaddr)) return true;
  if (holds(*ipaddr, OS_IPADDR_IPV4)) return os_ipv4_is_any(&ipaddr->ipv4);
  return holds(*ipaddr, OS_IPADDR_IPV6) && os_ipv6_is_any(&ipaddr->ipv6);
}

bool os_ipaddr_ip_is_loopback(const os_ipaddr* ipaddr) {
  if (os_ipaddr_ip_is_empty(ipaddr)) return false;
  if (holds(*ipaddr, OS_IPADDR_IPV4)) return os_ipv4_is_loopback(&ipaddr->ipv4);
  return holds(*ipaddr, OS_IPADDR_IPV6) && os_ipv6_is_loopback(&ipaddr->ipv6);
}

bool os_ipaddr_ip_is_equal(const os_ipaddr* ipaddr, const os_ipaddr* other) {
  if (!PL_VERIFY(ipaddr != nullptr && other != nullptr, "ipaddr && other")) return false;
  if (!has_address(*ipaddr) || !has_address(*other)) return has_address(*ipaddr) == has_address(*other);
  if (holds(*ipaddr, OS_IPADDR_UNIX) && holds(*other, OS_IPADDR_UNIX)) {
    return os_unixaddr_is_equal(&ipaddr->unixaddr, &other->unixaddr);
  }

  // Every IP address has an IPv6 form.
  os_ipaddr left = *ipaddr;
  os_ipaddr right = *other;
  return os_ipaddr_ipv6(&left) != nullptr && os_ipaddr_ipv6(&right) != nullptr &&
         os_ipv6_is_equal(&left.ipv6, &right.ipv6);
}

bool os_ipaddr_is_equal(const os_ipaddr* ipaddr, const os_ipaddr* other) {
  return os_ipaddr_ip_is_equal(ipaddr, other) && ipaddr->port == other->port;
}

os_ipv4* os_ipaddr_ipv4(os_ipaddr* ipaddr) {
  if (os_ipaddr_ip_is_empty(ipaddr)) return nullptr;
  if (os_ipv4 ipv4; holds(*ipaddr, OS_IPADDR_IPV6) && os_ipaddr_ipv6_to_ipv4(&ipaddr->ipv6, &ipv4)) {
    os_ipaddr_ipv4_set(ipaddr, &ipv4);
  }
  return holds(*ipaddr, OS_IPADDR_IPV4) ? &ipaddr->ipv4 : nullptr;
}

os_ipv6* os_ipaddr_ipv6(os_ipaddr* ipaddr) {
  if (os_ipaddr_ip_is_empty(ipaddr)) return nullptr;
  if (holds(*ipaddr, OS_IPADDR_IPV4)) os_ipaddr_family_set(ipaddr, OS_IPADDR_IPV6);
  return holds(*ipaddr, OS_IPADDR_IPV6) ? &ipaddr->ipv6 : nullptr;
}

os_unixaddr* os_ipaddr_unix(os_ipaddr* ipaddr) {
  return PL_VERIFY(ipaddr != nullptr, "ipaddr") && holds(*ipaddr, OS_IPADDR_UNIX) ? &ipaddr->unixaddr : nullptr;
}

void os_ipaddr_ipv4_set(os_ipaddr* ipaddr, const os_ipv4* ipv4) {
  store_part(ipaddr, &os_ipaddr::ipv4, OS_IPADDR_IPV4, ipv4);
}

void os_ipaddr_ipv6_set(os_ipaddr* ipaddr, const os_ipv6* ipv6) {
  store_part(ipaddr, &os_ipaddr::ipv6, OS_IPADDR_IPV6, ipv6);
}

void os_ipaddr_unix_set(os_ipaddr* ipaddr, const os_unixaddr* unixaddr) {
  store_part(ipaddr, &os_ipaddr::unixaddr, OS_IPADDR_UNIX, unixaddr);
}

void os_ipaddr_ip_set(os_ipaddr* ipaddr, const os_ipaddr* other) {
  if (!PL_VERIFY(ipaddr != nullptr, "ipaddr")) return;
  if (other == nullptr) return os_ipaddr_ip_clear(ipaddr);

  const uint16_t port = ipaddr->port;
  *ipaddr = *other;
  ipaddr->port = port;
}

bool os_ipaddr_unix_set_cstr(os_ipaddr* ipaddr, const char* path) {
  return PL_VERIFY(ipaddr != nullptr, "ipaddr") && PL_VERIFY(path != nullptr, "cstr") &&
         os_ipaddr_ip_cstr_set(ipaddr, path, OS_IPADDR_UNIX);
}

bool os_ipaddr_ip_bin_set(os_ipaddr* ipaddr, const void* bytes, size_t size, os_ipaddr_kind family) {
  if (!PL_VERIFY(ipaddr != nullptr, "ipaddr")) return false;
  if (bytes == nullptr) return os_ipaddr_ip_cstr_set(ipaddr, nullptr, family);

  if (family == OS_IPADDR_IPV4 && size == sizeof ipaddr->ipv4.addr) {
    std::memmove(ipaddr->ipv4.addr, bytes, size);
  } else if (family == OS_IPADDR_IPV6 && size == sizeof ipaddr->ipv6.addr) {
    std::memmove(ipaddr->ipv6.addr, bytes, size);
    ipaddr->ipv6.scope_id = 0;
  } else {
    return false;
  }
  set_flags(*ipaddr, family, true);
  return true;
}

bool os_ipaddr_bin_set(os_ipaddr* ipaddr, const void* bytes, size_t size, os_ipaddr_kind family) {
  return os_ipaddr_ip_bin_set(ipaddr, bytes, size, family);
}

bool os_ipaddr_ip_cstr_set(os_ipaddr* ipaddr, const char* cstr, os_ipaddr_kind kind) {
  os_ipaddr parsed{};
  set_flags(parsed, kind, false);
  if (cstr != nullptr && !parse(parsed, cstr, kind)) return false;
  if (ipaddr != nullptr) os_ipaddr_ip_set(ipaddr, &parsed);
  return true;
}

bool os_ipaddr_set(os_ipaddr* ipaddr, const char* cstr, uint16_t port, os_ipaddr_kind kind) {
  if (!PL_VERIFY(ipaddr != nullptr, "ipaddr")) return false;
  ipaddr->port = kind == OS_IPADDR_UNIX ? 0 : port;
  return os_ipaddr_ip_cstr_set(ipaddr, cstr, kind);
}

const char* os_ipaddr_ip_cstr(const os_ipaddr* ipaddr, char* data, size_t maxn) {
  if (!PL_VERIFY(ipaddr != nullptr, "ipaddr")) return nullptr;

  // Without an address, that of a cleared record stands in.
  const os_ipaddr shown = has_address(*ipaddr) ? *ipaddr : os_ipaddr{};
  switch (family_of(*ipaddr)) {
    case OS_IPADDR_UNIX:
      if (os_unixaddr_cstr(&shown.unixaddr, data, maxn) == nullptr) return nullptr;
      if (!has_address(shown)) std::memset(data, 0, maxn);
      return data;
    case OS_IPADDR_IPV6:
      if (os_ipv6_cstr(&shown.ipv6, data, maxn) == nullptr) return nullptr;
      if (!has_address(shown)) str_safecopy(data, maxn, "::");
      return data;
    default: return os_ipv4_cstr(&shown.ipv4, data, maxn);
  }
}

const char* os_ipaddr_cstr(const os_ipaddr* ipaddr, char* data, size_t maxn) {
  if (!PL_VERIFY(ipaddr != nullptr && data != nullptr && maxn >= OS_IPADDR_CSTR_MAXN,
                 "ipaddr && data && maxn >= OS_IPADDR_CSTR_MAXN")) {
    return nullptr;
  }
  if (holds(*ipaddr, OS_IPADDR_UNIX)) return os_unixaddr_cstr(&ipaddr->unixaddr, data, maxn);

  const os_ipaddr shown = has_address(*ipaddr) ? *ipaddr : os_ipaddr{};
  const bool brackets = holds(shown, OS_IPADDR_IPV6);
  char ip[OS_IPV6_CSTR_MAXN];
  str_sprintf_s(data, maxn, "%s%s%s:%u", brackets ? "[" : "", os_ipaddr_ip_cstr(&shown, ip, sizeof ip),
                brackets ? "]" : "", shown.port);
  return data;
}

const char* os_ipaddr_cstr_noport(const os_ipaddr* ipaddr, char* data, size_t maxn) {
  if (os_ipaddr_cstr(ipaddr, data, maxn) == nullptr) return nullptr;
  if (char* const colon = std::strrchr(data, ':')) *colon = '\0';
  return data;
}
