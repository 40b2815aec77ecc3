#include <strings.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"
#include "libpal/network/ipaddr.h"
#include "libpal/string/bounded.h"

namespace {

constexpr size_t GROUP_COUNT = 8;
constexpr size_t GROUP_SIZE = 2;
constexpr size_t EMBEDDED_IPV4_OFFSET = 12;

constexpr uint16_t UNICAST_PREFIX_MASK = 0xffc0;
constexpr uint16_t LINKLOCAL_PREFIX = 0xfe80;
constexpr uint16_t SITELOCAL_PREFIX = 0xfec0;
constexpr uint16_t MULTICAST_PREFIX = 0xff00;
constexpr uint16_t MULTICAST_SCOPE_MASK = 0xff0f;
constexpr uint16_t MC_LINKLOCAL_PREFIX = 0xff02;

constexpr os_ipv6 ANY{};
constexpr os_ipv6 LOOPBACK{.addr = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
constexpr os_ipv6 MAPPED{.addr = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}};

uint16_t group_at(const os_ipv6& ipv6, size_t index) { return load_be<uint16_t>(ipv6.addr + index * GROUP_SIZE); }

bool has_prefix(const os_ipv6* ipv6, uint16_t mask, uint16_t prefix) {
  return PL_VERIFY(ipv6 != nullptr, "ipv6") && (group_at(*ipv6, 0) & mask) == prefix;
}

/// Parses `lead` followed by a dotted quad, which goes into the last bytes of `base`.
std::optional<os_ipv6> parse_embedded_ipv4(const char* text, std::string_view lead, os_ipv6 base) {
  os_ipv4 ipv4;
  if (strncasecmp(text, lead.data(), lead.size()) != 0 || !os_ipv4_cstr_set(&ipv4, text + lead.size())) return {};
  std::ranges::copy(ipv4.addr, base.addr + EMBEDDED_IPV4_OFFSET);
  return base;
}

size_t count_groups(std::string_view text) { return text.empty() ? 0 : std::ranges::count(text, ':') + 1; }

/// Stores the groups of a text without "::" from `out` on.
bool parse_groups(std::string_view text, uint8_t* out) {
  for (size_t left = count_groups(text); left > 0; --left, out += GROUP_SIZE) {
    const std::string_view digits = text.substr(0, text.find(':'));
    uint16_t group = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), group, 16);
    if (error != std::errc{} || end != digits.end()) return false;
    store_be<uint16_t>(out, group);
    text.remove_prefix(std::min(digits.size() + 1, text.size()));
  }
  return true;
}

bool parse_address(std::string_view text, os_ipv6& ipv6) {
  const size_t gap = text.find("::");
  if (gap == std::string_view::npos) return count_groups(text) == GROUP_COUNT && parse_groups(text, ipv6.addr);

  const std::string_view head = text.substr(0, gap);
  const std::string_view tail = text.substr(gap + 2);
  const size_t least_omitted = head.empty() || tail.empty() ? 2 : 1;
  return count_groups(head) + least_omitted + count_groups(tail) <= GROUP_COUNT && parse_groups(head, ipv6.addr) &&
         parse_groups(tail, std::end(ipv6.addr) - count_groups(tail) * GROUP_SIZE);
}

std::optional<os_ipv6> parse_with_scope(std::string_view text) {
  os_ipv6 ipv6{};
  const size_t mark = text.find('%');
  if (!parse_address(text.substr(0, mark), ipv6)) return {};
  if (mark == std::string_view::npos) return ipv6;

  const std::string_view scope = text.substr(mark + 1);
  if (scope.empty()) return {};
  std::from_chars(scope.begin(), scope.end(), ipv6.scope_id);
  return ipv6;
}

}  // namespace

void os_ipv6_clear(os_ipv6* ipv6) {
  if (PL_VERIFY(ipv6 != nullptr, "ipv6")) *ipv6 = ANY;
}

bool os_ipv6_is_any(const os_ipv6* ipv6) {
  return !PL_VERIFY(ipv6 != nullptr, "ipv6") || std::ranges::equal(ipv6->addr, ANY.addr);
}

bool os_ipv6_is_loopback(const os_ipv6* ipv6) {
  return PL_VERIFY(ipv6 != nullptr, "ipv6") && std::ranges::equal(ipv6->addr, LOOPBACK.addr);
}

bool os_ipv6_is_linklocal(const os_ipv6* ipv6) { return has_prefix(ipv6, UNICAST_PREFIX_MASK, LINKLOCAL_PREFIX); }
bool os_ipv6_is_sitelocal(const os_ipv6* ipv6) { return has_prefix(ipv6, UNICAST_PREFIX_MASK, SITELOCAL_PREFIX); }
bool os_ipv6_is_multicast(const os_ipv6* ipv6) { return has_prefix(ipv6, MULTICAST_PREFIX, MULTICAST_PREFIX); }
bool os_ipv6_is_mc_linklocal(const os_ipv6* ipv6) {
  return has_prefix(ipv6, MULTICAST_SCOPE_MASK, MC_LINKLOCAL_PREFIX);
}
bool os_ipv6_is_scoped(const os_ipv6* ipv6) { return os_ipv6_is_linklocal(ipv6) || os_ipv6_is_mc_linklocal(ipv6); }

bool os_ipv6_is_equal(const os_ipv6* ipv6, const os_ipv6* other) {
  if (!PL_VERIFY(ipv6 != nullptr && other != nullptr, "ipv6 && other")) return false;
  return std::ranges::equal(ipv6->addr, other->addr) && (!os_ipv6_is_scoped(ipv6) || ipv6->scope_id == other->scope_id);
}

bool os_ipv6_cstr_set(os_ipv6* ipv6, const char* cstr) {
  if (!PL_VERIFY(cstr != nullptr, "cstr")) return false;

  std::optional<os_ipv6> parsed = parse_embedded_ipv4(cstr, "::ffff:", MAPPED);
  if (!parsed) parsed = parse_embedded_ipv4(cstr, "::", ANY);
  if (parsed && ipv6 != nullptr) parsed->scope_id = ipv6->scope_id;
  if (!parsed) parsed = parse_with_scope(cstr);

  if (parsed && ipv6 != nullptr) *ipv6 = *parsed;
  return parsed.has_value();
}

const char* os_ipv6_cstr(const os_ipv6* ipv6, char* data, size_t maxn) {
  if (!PL_VERIFY(ipv6 != nullptr && data != nullptr && maxn >= OS_IPV6_CSTR_MAXN,
                 "ipv6 && data && maxn >= OS_IPV6_CSTR_MAXN")) {
    return nullptr;
  }
  str_sprintf_s(data, maxn, "%04x", group_at(*ipv6, 0));
  for (size_t index = 1; index < GROUP_COUNT; ++index) strcat_printf(data, maxn, ":%04x", group_at(*ipv6, index));
  if (os_ipv6_is_scoped(ipv6)) strcat_printf(data, maxn, "%%%u", ipv6->scope_id);
  return data;
}

bool os_ipv6_text_valid(const char* cstr) { return os_ipv6_cstr_set(nullptr, cstr); }

bool os_ipaddr_ipv6_to_ipv4(const os_ipv6* ipv6, os_ipv4* ipv4) {
  if (!PL_VERIFY(ipv6 != nullptr && ipv4 != nullptr, "ipv6 && ipv4")) return false;
  if (!std::equal(ipv6->addr, ipv6->addr + EMBEDDED_IPV4_OFFSET, MAPPED.addr)) return false;
  std::copy(ipv6->addr + EMBEDDED_IPV4_OFFSET, std::end(ipv6->addr), ipv4->addr);
  return true;
}

os_ipv6 os_ipv6_mapped(os_ipv4 ipv4) {
  os_ipv6 mapped = MAPPED;
  std::ranges::copy(ipv4.addr, mapped.addr + EMBEDDED_IPV4_OFFSET);
  return mapped;
}
