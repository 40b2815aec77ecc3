// Builds an attrmsg in one buffer, which only grows and is reused from message to message.
// Adding may move the buffer: a pointer into it is valid until the next addition.
#pragma once

#include <cstddef>
#include <string_view>

#include "libpack/attr.h"

/// Starts zeroed.
struct attr_buf {
  attrmsg* head;  ///< The root, which new attributes are appended to.
  char* base;
  size_t capacity;
  /// Enlarges `base` and `capacity` by at least `missing` bytes and keeps the content.
  bool (*grow)(attr_buf* buf, size_t missing);
};

/// Starts a message with an empty root. Answers 0 or -1.
[[nodiscard]] int pack_buf_init(attr_buf* buf, attrmsg_type type);
void pack_buf_free(attr_buf* buf);

/// Appends an attribute whose payload the caller fills in through `*data`. Null when there is no memory, or when the
/// message would outgrow the 24 bits of its length.
[[nodiscard]] attrmsg* pack_add(attr_buf* buf, attrmsg_type type, std::string_view name, size_t len, char** data);
[[nodiscard]] int pack_add_data(attr_buf* buf, attrmsg_type type, std::string_view name, const void* data, size_t len);

/// For a payload whose length is known only once it has been written: reserve the most that it can take, and then
/// shorten the attribute, which must still be the last one.
[[nodiscard]] attrmsg* pack_reserve_raw(attr_buf* buf, std::string_view name, size_t max_len, char** data);
int pack_set_data_len(attr_buf* buf, attrmsg* attr, size_t len);
