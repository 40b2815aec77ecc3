// The attrmsg encoding: a tree of named, typed attributes packed in one buffer, the same on every host.
//
//   word    u32 big-endian: extended flag (1 bit), type (7 bits), raw length (24 bits, the word included)
//   name    only with the extended flag: u16 big-endian length, the name, a NUL, zeros up to a multiple of 4
//   payload up to the raw length; then zeros up to a multiple of 4, the padded length
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "libpal/basic/byte_order.h"

enum attrmsg_type : uint8_t {
  ATTRMSG_TYPE_UNSPEC = 0,
  ATTRMSG_TYPE_ARRAY = 1,
  ATTRMSG_TYPE_TABLE = 2,
  ATTRMSG_TYPE_RAW = 3,
  ATTRMSG_TYPE_STRING = 4,  ///< The payload includes the NUL.
  ATTRMSG_TYPE_INT64 = 5,
  ATTRMSG_TYPE_INT32 = 6,
  ATTRMSG_TYPE_INT16 = 7,
  ATTRMSG_TYPE_INT8 = 8,
};

/// The start of an attribute, at any alignment.
struct attrmsg {
  uint8_t word[4];
};

inline constexpr uint32_t ATTR_EXTENDED = 0x80000000;
inline constexpr uint32_t ATTR_TYPE_MASK = 0x7f;
inline constexpr int ATTR_TYPE_SHIFT = 24;
inline constexpr uint32_t ATTR_MAX_LEN = 0xffffff;
inline constexpr size_t ATTR_NAME_OFFSET = sizeof(attrmsg) + sizeof(uint16_t);

constexpr size_t attr_pad(size_t len) { return (len + 3) & ~size_t{3}; }

/// Where the payload of a named attribute starts, counted from its word.
constexpr size_t attr_payload_offset(size_t name_len) { return attr_pad(ATTR_NAME_OFFSET + name_len + 1); }

/// The payload size of an integer type; 0 for any other.
constexpr size_t attr_int_size(attrmsg_type type) {
  switch (type) {
    case ATTRMSG_TYPE_INT64: return sizeof(int64_t);
    case ATTRMSG_TYPE_INT32: return sizeof(int32_t);
    case ATTRMSG_TYPE_INT16: return sizeof(int16_t);
    case ATTRMSG_TYPE_INT8: return sizeof(int8_t);
    default: return 0;
  }
}

inline const char* attr_bytes(const attrmsg* attr) { return reinterpret_cast<const char*>(attr); }
inline bool attr_is_extended(const attrmsg* attr) { return (load_be<uint32_t>(attr) & ATTR_EXTENDED) != 0; }
inline size_t attr_raw_len(const attrmsg* attr) { return load_be<uint32_t>(attr) & ATTR_MAX_LEN; }
inline size_t attr_padded_len(const attrmsg* attr) { return attr_pad(attr_raw_len(attr)); }
inline attrmsg_type attr_type(const attrmsg* attr) {
  return static_cast<attrmsg_type>(load_be<uint32_t>(attr) >> ATTR_TYPE_SHIFT & ATTR_TYPE_MASK);
}

/// The attributes inside a root, whose raw length is at least its word.
inline std::string_view attr_children(const attrmsg* root) {
  return {attr_bytes(root + 1), attr_raw_len(root) - sizeof(attrmsg)};
}

// The next three trust the lengths in the attribute, which pack_parse or pack_add must have produced.

inline std::string_view attr_name(const attrmsg* attr) {
  return {attr_bytes(attr) + ATTR_NAME_OFFSET, load_be<uint16_t>(attr + 1)};
}

inline std::string_view attr_payload(const attrmsg* attr) {
  const size_t offset = attr_payload_offset(attr_name(attr).size());
  return {attr_bytes(attr) + offset, attr_raw_len(attr) - offset};
}

/// The value of an INT32 or INT64 attribute, with its sign.
inline int64_t attr_integer(const attrmsg* attr) {
  const char* const payload = attr_payload(attr).data();
  return attr_type(attr) == ATTRMSG_TYPE_INT64 ? load_be<int64_t>(payload) : load_be<int32_t>(payload);
}

/// An attribute that a reader wants. ATTRMSG_TYPE_UNSPEC matches any type.
struct attrmsg_policy {
  std::string_view name;
  attrmsg_type type;
};

/// Sets `table[i]` to the first attribute in `payload` that `policy[i]` describes, or to null. The payload may be
/// hostile: the walk stops at an attribute that overruns it. Answers 0, or -1 at an invalid attribute that could have
/// been a wanted one, with the earlier matches kept.
int pack_parse(std::span<const attrmsg_policy> policy, const attrmsg** table, std::string_view payload);
