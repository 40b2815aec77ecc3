// Socket addresses as plain values. Address bytes are in network order, and a port is in the host's.
//
// A null record is logged and answers the failure value. A text that does not parse leaves its target untouched.
#pragma once

#include <cstddef>
#include <cstdint>

/// The smallest buffer that each text routine accepts, NUL included. With a smaller one it answers null.
inline constexpr size_t OS_IPV4_CSTR_MAXN = 16;
inline constexpr size_t OS_IPV6_CSTR_MAXN = 60;
inline constexpr size_t OS_IPADDR_CSTR_MAXN = 80;
inline constexpr size_t OS_UNIXADDR_CSTR_MAXN = 108;

enum os_ipaddr_kind : uint8_t {
  OS_IPADDR_NONE = 0,  ///< Where a text is parsed or a name resolved: IPv4 or IPv6.
  OS_IPADDR_IPV4 = 1,
  OS_IPADDR_IPV6 = 2,
  OS_IPADDR_UNIX = 3,
};

struct os_ipv4 {
  uint8_t addr[4];
};

struct os_ipv6 {
  uint32_t scope_id;
  uint8_t addr[16];
};

struct os_unixaddr {
  bool abstract;
  char path[OS_UNIXADDR_CSTR_MAXN];
};

struct os_ipaddr {
  uint8_t family_flags;  ///< Bit 0: an address is present. The other bits: its os_ipaddr_kind.
  uint16_t port;
  union {
    os_unixaddr unixaddr;
    os_ipv6 ipv6;
    os_ipv4 ipv4;
  };
};

void os_ipv4_clear(os_ipv4* ipv4);
bool os_ipv4_is_any(const os_ipv4* ipv4);
/// 127.0.0.1 only.
bool os_ipv4_is_loopback(const os_ipv4* ipv4);
bool os_ipv4_is_equal(const os_ipv4* ipv4, const os_ipv4* other);
/// Four decimal parts, of which an empty one reads as 0. A null `ipv4` only validates.
bool os_ipv4_cstr_set(os_ipv4* ipv4, const char* cstr);
const char* os_ipv4_cstr(const os_ipv4* ipv4, char* data, size_t maxn);
/// Answers 1 or 0, or -1 when one of the texts is invalid.
int os_ipv4_same_subnet(const char* first, const char* mask, const char* second);
bool os_ipv4_text_valid(const char* cstr);

void os_ipv6_clear(os_ipv6* ipv6);
bool os_ipv6_is_any(const os_ipv6* ipv6);
bool os_ipv6_is_loopback(const os_ipv6* ipv6);
bool os_ipv6_is_linklocal(const os_ipv6* ipv6);
bool os_ipv6_is_sitelocal(const os_ipv6* ipv6);
bool os_ipv6_is_multicast(const os_ipv6* ipv6);
bool os_ipv6_is_mc_linklocal(const os_ipv6* ipv6);
/// Whether the scope is part of the address: link-local unicast or multicast.
bool os_ipv6_is_scoped(const os_ipv6* ipv6);
bool os_ipv6_is_equal(const os_ipv6* ipv6, const os_ipv6* other);
/// A scope that is not a number reads as 0. A null `ipv6` only validates.
bool os_ipv6_cstr_set(os_ipv6* ipv6, const char* cstr);
/// All eight groups in full, and the scope of a scoped address.
const char* os_ipv6_cstr(const os_ipv6* ipv6, char* data, size_t maxn);
bool os_ipv6_text_valid(const char* cstr);
/// The address ::ffff:a.b.c.d.
os_ipv6 os_ipv6_mapped(os_ipv4 ipv4);

void os_unixaddr_clear(os_unixaddr* unixaddr);
bool os_unixaddr_is_abstract(const os_unixaddr* unixaddr);
/// Compares the paths alone.
bool os_unixaddr_is_equal(const os_unixaddr* unixaddr, const os_unixaddr* other);
const char* os_unixaddr_cstr(const os_unixaddr* unixaddr, char* data, size_t maxn);
/// Answers false when the path had to be cut.
bool os_unixaddr_cstr_set(os_unixaddr* unixaddr, const char* cstr, bool abstract);

void os_ipaddr_clear(os_ipaddr* ipaddr);
void os_ipaddr_copy(os_ipaddr* ipaddr, const os_ipaddr* copied);
os_ipaddr_kind os_ipaddr_family(const os_ipaddr* ipaddr);
/// An IPv4 address that is asked to be IPv6 becomes its mapped form. Answers the new family.
os_ipaddr_kind os_ipaddr_family_set(os_ipaddr* ipaddr, os_ipaddr_kind family);
uint16_t os_ipaddr_port(const os_ipaddr* ipaddr);
void os_ipaddr_port_set(os_ipaddr* ipaddr, uint16_t port);

void os_ipaddr_ip_clear(os_ipaddr* ipaddr);
/// Neither looks at the port.
bool os_ipaddr_ip_is_empty(const os_ipaddr* ipaddr);
bool os_ipaddr_is_empty(const os_ipaddr* ipaddr);
bool os_ipaddr_ip_is_any(const os_ipaddr* ipaddr);
bool os_ipaddr_ip_is_loopback(const os_ipaddr* ipaddr);
/// An IPv4 address equals its mapped IPv6 form.
bool os_ipaddr_ip_is_equal(const os_ipaddr* ipaddr, const os_ipaddr* other);
bool os_ipaddr_is_equal(const os_ipaddr* ipaddr, const os_ipaddr* other);

/// Answers false unless `ipv6` is a mapped IPv4 address.
bool os_ipaddr_ipv6_to_ipv4(const os_ipv6* ipv6, os_ipv4* ipv4);
/// The address as the family asked for, or null. Both convert the record in place between IPv4 and its mapped form.
os_ipv4* os_ipaddr_ipv4(os_ipaddr* ipaddr);
os_ipv6* os_ipaddr_ipv6(os_ipaddr* ipaddr);
os_unixaddr* os_ipaddr_unix(os_ipaddr* ipaddr);

/// These keep the port. A null source leaves the record without an address.
void os_ipaddr_ipv4_set(os_ipaddr* ipaddr, const os_ipv4* ipv4);
void os_ipaddr_ipv6_set(os_ipaddr* ipaddr, const os_ipv6* ipv6);
void os_ipaddr_unix_set(os_ipaddr* ipaddr, const os_unixaddr* unixaddr);
void os_ipaddr_ip_set(os_ipaddr* ipaddr, const os_ipaddr* other);
bool os_ipaddr_unix_set_cstr(os_ipaddr* ipaddr, const char* path);
/// 4 bytes of IPv4 or 16 of IPv6.
bool os_ipaddr_ip_bin_set(os_ipaddr* ipaddr, const void* bytes, size_t size, os_ipaddr_kind family);
bool os_ipaddr_bin_set(os_ipaddr* ipaddr, const void* bytes, size_t size, os_ipaddr_kind family);
/// A null `ipaddr` only validates.
bool os_ipaddr_ip_cstr_set(os_ipaddr* ipaddr, const char* cstr, os_ipaddr_kind kind);

/// Sets the port, even when the text then does not parse.
bool os_ipaddr_set(os_ipaddr* ipaddr, const char* cstr, uint16_t port, os_ipaddr_kind kind);

const char* os_ipaddr_ip_cstr(const os_ipaddr* ipaddr, char* data, size_t maxn);
/// "10.0.0.1:80", "[...]:80" or a path.
const char* os_ipaddr_cstr(const os_ipaddr* ipaddr, char* data, size_t maxn);
const char* os_ipaddr_cstr_noport(const os_ipaddr* ipaddr, char* data, size_t maxn);
