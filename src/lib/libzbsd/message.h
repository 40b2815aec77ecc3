// Writes and reads the body of a frame by a layout from the table of kinds. Values go in and come out in its order.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "libpack/attr_buf.h"
#include "libpack/zcomp.h"
#include "libzbsd/kinds.h"
#include "libzbsd/status.h"

/// Bytes that the codec is to pack on their way into the message.
struct zbsd_plain {
  std::string_view bytes;
};

/// One value for an attribute, which it does not own. The layout gives a number its width.
struct zbsd_value {
  template <typename T>
  requires std::integral<T> || std::is_enum_v<T> zbsd_value(T value) : number(static_cast<uint64_t>(value)) {}
  zbsd_value(const char* text) : bytes(text, std::strlen(text) + 1) {}
  zbsd_value(std::string_view raw) : bytes(raw) {}
  zbsd_value(zbsd_plain plain) : bytes(plain.bytes), pack(true) {}

  uint64_t number = 0;
  std::string_view bytes;
  bool pack = false;
};

using zbsd_values = std::initializer_list<zbsd_value>;

/// Appends an attribute for each row of `layout`. Values beyond its end are left out, so one list serves both
/// generations of a kind.
[[nodiscard]] zbsd_status zbsd_message_add(attr_buf* buf, zcomp_ctx* codec, zbsd_layout layout, zbsd_values values);

/// The attributes that were found in a body. They point into its buffer.
struct zbsd_fields {
  const attrmsg* table[ZBSD_MAX_FIELDS];
  size_t next = 0;

  int64_t number() { return attr_integer(table[next++]); }
  std::string_view bytes() { return attr_payload(table[next++]); }
  const char* text() { return bytes().data(); }
};

/// Parses the payload of a reply. Answers 0 when "errno" and "errno_str" are there and, unless the errno reports a
/// failure, every other field too; else -1.
[[nodiscard]] int cli_attrmsg_parse(zbsd_layout policy, const attrmsg** table, std::string_view payload);
