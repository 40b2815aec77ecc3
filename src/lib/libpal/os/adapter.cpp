#include "libpal/os/adapter.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <optional>

#include "libpal/basic/log.h"
#include "libpal/hash/md5.h"
#include "libpal/os/dir.h"
#include "libpal/os/text_file.h"
#include "libpal/string/bounded.h"

namespace {

/// Below it the three bytes that name a maker are 0: no real adapter has such an address.
constexpr uint64_t LOWEST_REAL_MAC = 0x1000000;

using address_list = pl_owner<ifaddrs, freeifaddrs>;

/// Nothing when the system does not tell; a null list when there is no address.
std::optional<address_list> list_addresses() {
  if (ifaddrs* first = nullptr; getifaddrs(&first) == 0) return address_list{first};
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "getifaddrs error: ");
  return std::nullopt;
}

int family_of(const ifaddrs& entry) { return entry.ifa_addr != nullptr ? entry.ifa_addr->sa_family : AF_UNSPEC; }

const char* family_name(int family) {
  switch (family) {
    case AF_PACKET: return "AF_PACKET";
    case AF_INET: return "AF_INET";
    case AF_INET6: return "AF_INET6";
    default: return "???";
  }
}

/// Of an IPv4 or IPv6 address; empty after a failure.
std::string numeric_text(const sockaddr& address) {
  const socklen_t size = address.sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  char text[NI_MAXHOST];
  const int result = getnameinfo(&address, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  if (result == 0) return text;
  PL_LOG(LOG2_ERR, "getnameinfo() failed: %s\n", gai_strerror(result));
  return {};
}

bool ask_interface(int socket_fd, unsigned long request, const char* request_name, ifreq& interface) {
  if (ioctl(socket_fd, request, &interface) == 0) return true;
  PL_LOG(LOG2_VERB | LOG2_F_ERRNO, "ioctl %s %s error: ", interface.ifr_name, request_name);
  return false;
}

/// 0 for an interface that is down or does not answer.
uint64_t mac_of_interface(int socket_fd, ifreq& interface) {
  PL_LOG(LOG2_VERB, "net device %s\n", interface.ifr_name);
  if (!ask_interface(socket_fd, SIOCGIFFLAGS, "SIOCGIFFLAGS", interface)) return 0;
  const bool up = (interface.ifr_flags & IFF_UP) != 0;
  PL_LOG(LOG2_VERB, "interface status is %s\n", up ? "UP" : "DOWN");

  if (!up || !ask_interface(socket_fd, SIOCGIFADDR, "SIOCGIFADDR", interface)) return 0;
  PL_LOG(LOG2_VERB, "ip=%s\n", numeric_text(interface.ifr_addr).c_str());

  if (!ask_interface(socket_fd, SIOCGIFHWADDR, "SIOCGIFHWADDR", interface)) return 0;
  const auto* const mac = reinterpret_cast<const uint8_t*>(interface.ifr_hwaddr.sa_data);
  PL_LOG(LOG2_VERB, "%02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return os_mac_to_u64(mac, OS_MAC_SIZE);
}

}  // namespace

std::vector<uint64_t> os_mac_get_all() {
  const os_dir_ptr adapters{os_dir_open("/sys/class/net", nullptr, OS_DIR_KINDS_ONLY)};
  if (!adapters) return {};

  std::vector<uint64_t> macs;
  while (const os_dirent* const adapter = os_dir_read(adapters.get())) {
    const std::string text = first_line_of_file(str_format("/sys/class/net/%s/address", adapter->name));
    uint8_t bytes[OS_MAC_SIZE];
    const uint64_t mac = os_mac_parse(text.c_str(), bytes) == 0 ? os_mac_to_u64(bytes, sizeof bytes) : 0;
    if (mac >= LOWEST_REAL_MAC) macs.push_back(mac);
  }
  return macs;
}

std::vector<uint64_t> os_mac_get_all2() {
  const unique_fd control{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  ifreq interfaces[16]{};
  ifconf list{.ifc_len = sizeof interfaces, .ifc_ifcu = {.ifcu_req = interfaces}};
  if (!control || ioctl(control.get(), SIOCGIFCONF, &list) != 0) {
    PL_LOG(LOG2_VERB | LOG2_F_ERRNO, "ioctl: SIOCGIFCONF error: ");
    return {};
  }

  const int count = list.ifc_len / static_cast<int>(sizeof(ifreq));
  PL_LOG(LOG2_VERB, "interface num is intrface=%d\n", count);
  std::vector<uint64_t> macs;
  for (int index = count - 1; index >= 0; --index) {
    const uint64_t mac = mac_of_interface(control.get(), interfaces[index]);
    if (mac >= LOWEST_REAL_MAC) macs.push_back(mac);
  }
  return macs;
}

uint64_t os_get_first_mac() {
  const std::vector<uint64_t> macs = os_mac_get_all();
  return macs.empty() ? 0 : macs.front();
}

uint64_t os_get_min_mac() {
  const std::vector<uint64_t> macs = os_mac_get_all();
  return macs.empty() ? 0 : std::ranges::min(macs);
}

uint64_t os_get_max_mac() {
  const std::vector<uint64_t> macs = os_mac_get_all();
  return macs.empty() ? 0 : std::ranges::max(macs);
}

uint64_t os_mac_to_u64(const uint8_t* bytes, size_t count) {
  if (count < OS_MAC_SIZE || count > sizeof(uint64_t)) return 0;
  return std::accumulate(bytes, bytes + count, uint64_t{0}, [](uint64_t mac, uint8_t byte) { return mac << 8 | byte; });
}

int os_mac_parse(const char* text, uint8_t* mac) {
  // The address of a link that is no Ethernet may go on after six bytes.
  const std::vector<std::string_view> fields = sv_split(sv_trim(text), ":");
  if (fields.size() < OS_MAC_SIZE) return -1;

  uint8_t bytes[OS_MAC_SIZE];
  for (size_t index = 0; index < OS_MAC_SIZE; ++index) {
    const std::optional<uint8_t> byte = sv_to_int<uint8_t>(fields[index], 16);
    if (!byte) return -1;
    bytes[index] = *byte;
  }
  std::ranges::copy(bytes, mac);
  return 0;
}

const char* os_get_hw_info() {
  thread_local char text[2 * sizeof(uint64_t) + 1];
  str_sprintf_s(text, sizeof text, "%" PRIx64, os_get_first_mac());
  return text;
}

const char* os_get_hw_code(const char* text) {
  thread_local char code[MD5_HEX_SIZE];
  char hardware[MD5_HEX_SIZE];
  hash_md5_hex(os_get_hw_info(), hardware);
  hash_md5_hex(str_format("%s\t%s", text, hardware).c_str(), code);
  return code;
}

int os_adapter_get_active_ip(char* buf, size_t size) {
  const std::optional<address_list> list = list_addresses();
  for (const ifaddrs* entry = list ? list->get() : nullptr; entry != nullptr; entry = entry->ifa_next) {
    if (family_of(*entry) != AF_INET) continue;
    const std::string text = numeric_text(*entry->ifa_addr);
    if (!text.empty() && text != "127.0.0.1") return sv_store(buf, size, text) ? 0 : -1;
  }
  return -1;
}

int os_get_active_ip(char* buf, size_t size) { return os_adapter_get_active_ip(buf, size); }

int os_adapter_show() {
  const std::optional<address_list> list = list_addresses();
  if (!list) return -1;

  for (const ifaddrs* entry = list->get(); entry != nullptr; entry = entry->ifa_next) {
    const int family = family_of(*entry);
    if (family == AF_UNSPEC) continue;
    std::printf("%-8s %s (%d)\n", entry->ifa_name, family_name(family), family);
    if (family != AF_INET && family != AF_INET6) continue;

    const std::string text = numeric_text(*entry->ifa_addr);
    if (text.empty()) return -1;
    std::printf("\t\taddress: <%s>\n", text.c_str());
  }
  return 0;
}
