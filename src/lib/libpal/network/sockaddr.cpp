#include "libpal/network/sockaddr.h"

#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>

#include "libpal/basic/assert.h"

namespace {

template <typename Form>
socklen_t store_form(sockaddr_storage* saddr, const Form& form) {
  std::memcpy(saddr, &form, sizeof form);
  return sizeof form;
}

template <typename Form>
Form load_form(const sockaddr_storage* saddr) {
  Form form;
  std::memcpy(&form, saddr, sizeof form);
  return form;
}

/// An abstract name follows a zero byte, which leaves it one less.
bool fits_sun_path(size_t length, bool abstract) {
  constexpr size_t room = sizeof(sockaddr_un::sun_path);
  if (abstract) return PL_VERIFY(length < room - 1, "n < sizeof(addru->sun_path) - 1");
  return PL_VERIFY(length < room, "n < sizeof(addru->sun_path)");
}

socklen_t load_ipv4(sockaddr_storage* saddr, const os_ipaddr& ipaddr) {
  sockaddr_in form{.sin_family = AF_INET, .sin_port = htons(ipaddr.port)};
  if (!os_ipaddr_ip_is_any(&ipaddr)) std::memcpy(&form.sin_addr, ipaddr.ipv4.addr, sizeof form.sin_addr);
  return store_form(saddr, form);
}

socklen_t load_ipv6(sockaddr_storage* saddr, const os_ipaddr& ipaddr) {
  sockaddr_in6 form{.sin6_family = AF_INET6, .sin6_port = htons(ipaddr.port)};
  if (!os_ipaddr_ip_is_any(&ipaddr)) {
    std::memcpy(&form.sin6_addr, ipaddr.ipv6.addr, sizeof form.sin6_addr);
    if (os_ipv6_is_scoped(&ipaddr.ipv6)) form.sin6_scope_id = ipaddr.ipv6.scope_id;
  }
  return store_form(saddr, form);
}

socklen_t load_unix(sockaddr_storage* saddr, const os_unixaddr& unixaddr) {
  const size_t length = strnlen(unixaddr.path, sizeof unixaddr.path);
  if (!fits_sun_path(length, unixaddr.abstract)) return 0;

  sockaddr_un form{.sun_family = AF_UNIX};
  std::memcpy(form.sun_path + (unixaddr.abstract ? 1 : 0), unixaddr.path, length);
  return store_form(saddr, form);
}

socklen_t save_ipv4(os_ipaddr* ipaddr, const sockaddr_in& form) {
  os_ipaddr_ip_bin_set(ipaddr, &form.sin_addr, sizeof form.sin_addr, OS_IPADDR_IPV4);
  ipaddr->port = ntohs(form.sin_port);
  return sizeof form;
}

socklen_t save_ipv6(os_ipaddr* ipaddr, const sockaddr_in6& form) {
  os_ipaddr_ip_bin_set(ipaddr, &form.sin6_addr, sizeof form.sin6_addr, OS_IPADDR_IPV6);
  if (os_ipv6_is_scoped(&ipaddr->ipv6)) ipaddr->ipv6.scope_id = form.sin6_scope_id;
  ipaddr->port = ntohs(form.sin6_port);
  return sizeof form;
}

socklen_t save_unix(os_ipaddr* ipaddr, const sockaddr_un& form) {
  os_unixaddr unixaddr{.abstract = form.sun_path[0] == '\0'};
  const size_t start = unixaddr.abstract ? 1 : 0;
  const size_t length = strnlen(form.sun_path + start, sizeof form.sun_path - start);
  if (!fits_sun_path(length, unixaddr.abstract)) return 0;

  std::memcpy(unixaddr.path, form.sun_path + start, length);
  os_ipaddr_unix_set(ipaddr, &unixaddr);
  return sizeof form;
}

socklen_t refuse_family() {
  static_cast<void>(PL_VERIFY(false, "0"));
  return 0;
}

}  // namespace

socklen_t os_sockaddr_load(sockaddr_storage* saddr, const os_ipaddr* ipaddr) {
  if (!PL_VERIFY(saddr != nullptr && ipaddr != nullptr, "saddr && ipaddr")) return 0;
  *saddr = {};
  switch (os_ipaddr_family(ipaddr)) {
    case OS_IPADDR_IPV4: return load_ipv4(saddr, *ipaddr);
    case OS_IPADDR_IPV6: return load_ipv6(saddr, *ipaddr);
    case OS_IPADDR_UNIX: return load_unix(saddr, ipaddr->unixaddr);
    default: return refuse_family();
  }
}

socklen_t os_sockaddr_save(os_ipaddr* ipaddr, const sockaddr_storage* saddr) {
  if (!PL_VERIFY(ipaddr != nullptr && saddr != nullptr, "ipaddr && saddr")) return 0;
  os_ipaddr_clear(ipaddr);
  switch (saddr->ss_family) {
    case AF_INET: return save_ipv4(ipaddr, load_form<sockaddr_in>(saddr));
    case AF_INET6: return save_ipv6(ipaddr, load_form<sockaddr_in6>(saddr));
    case AF_UNIX: return save_unix(ipaddr, load_form<sockaddr_un>(saddr));
    default: return refuse_family();
  }
}
