#include <algorithm>

#include "libpack/attr.h"

namespace {

bool payload_fits_type(attrmsg_type type, std::string_view payload) {
  if (type == ATTRMSG_TYPE_STRING) return payload.ends_with('\0');
  if (const size_t size = attr_int_size(type); size != 0) return payload.size() == size;
  return type <= ATTRMSG_TYPE_RAW;
}

/// `attr` lies inside its enclosure and is long enough to hold a name length.
bool is_valid(const attrmsg* attr) {
  const size_t name_len = attr_name(attr).size();
  return name_len != 0 && attr_payload_offset(name_len) <= attr_raw_len(attr) &&
         attr_bytes(attr)[ATTR_NAME_OFFSET + name_len] == '\0' &&
         payload_fits_type(attr_type(attr), attr_payload(attr));
}

/// Enters `attr` in the table. False when it is invalid and a row has its type and the length of its name.
bool match(std::span<const attrmsg_policy> policy, const attrmsg** table, const attrmsg* attr) {
  if (!attr_is_extended(attr) || attr_raw_len(attr) < ATTR_NAME_OFFSET) return true;

  const attrmsg_type type = attr_type(attr);
  const std::string_view name = attr_name(attr);
  const bool valid = is_valid(attr);
  for (size_t i = 0; i < policy.size(); ++i) {
    const attrmsg_policy& row = policy[i];
    if ((row.type != ATTRMSG_TYPE_UNSPEC && row.type != type) || row.name.size() != name.size()) continue;
    if (!valid) return false;
    if (table[i] == nullptr && row.name == name) table[i] = attr;
  }
  return true;
}

}  // namespace

int pack_parse(std::span<const attrmsg_policy> policy, const attrmsg** table, std::string_view payload) {
  std::fill_n(table, policy.size(), nullptr);
  while (payload.size() >= sizeof(attrmsg)) {
    const auto* const attr = reinterpret_cast<const attrmsg*>(payload.data());
    const size_t len = attr_padded_len(attr);
    if (len < sizeof(attrmsg) || len > payload.size()) break;
    if (!match(policy, table, attr)) return -1;
    payload.remove_prefix(len);
  }
  return 0;
}
