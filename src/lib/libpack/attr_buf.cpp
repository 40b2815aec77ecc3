#include "libpack/attr_buf.h"

#include <algorithm>

#include "libpal/memory/alloc.h"

namespace {

constexpr size_t GROWTH_STEP = 256;

bool grow_by_steps(attr_buf* buf, size_t missing) {
  const size_t added = (missing / GROWTH_STEP + 1) * GROWTH_STEP;
  char* const base = static_cast<char*>(os_realloc(buf->base, buf->capacity + added));
  if (base == nullptr) return false;

  std::fill_n(base + buf->capacity, added, '\0');
  buf->base = base;
  buf->capacity += added;
  return true;
}

bool reserve(attr_buf* buf, size_t size) {
  if (size > buf->capacity && !buf->grow(buf, size - buf->capacity)) return false;
  buf->head = reinterpret_cast<attrmsg*>(buf->base);
  return true;
}

void set_raw_len(attrmsg* attr, size_t len) {
  store_be<uint32_t>(attr, (load_be<uint32_t>(attr) & ~ATTR_MAX_LEN) | len);
}

/// Gives the last attribute its length. Its padding may hold bytes of an earlier message, which must not leave.
void finish_last(attr_buf* buf, attrmsg* attr, size_t raw_len) {
  char* const start = reinterpret_cast<char*>(attr);
  char* const end = start + attr_pad(raw_len);
  std::fill(start + raw_len, end, '\0');
  set_raw_len(attr, raw_len);
  set_raw_len(buf->head, end - buf->base);
}

}  // namespace

int pack_buf_init(attr_buf* buf, attrmsg_type type) {
  if (buf->grow == nullptr) buf->grow = grow_by_steps;
  if (!reserve(buf, sizeof(attrmsg))) return -1;
  store_be<uint32_t>(buf->head, uint32_t{type} << ATTR_TYPE_SHIFT | sizeof(attrmsg));
  return 0;
}

void pack_buf_free(attr_buf* buf) {
  os_free(buf->base);
  *buf = {.grow = buf->grow};
}

attrmsg* pack_add(attr_buf* buf, attrmsg_type type, std::string_view name, size_t len, char** data) {
  if (name.size() > UINT16_MAX || len > ATTR_MAX_LEN) return nullptr;
  const size_t offset = attr_padded_len(buf->head);
  const size_t header_len = attr_payload_offset(name.size());
  const size_t end = offset + attr_pad(header_len + len);
  if (end > ATTR_MAX_LEN || !reserve(buf, end)) return nullptr;

  char* const start = buf->base + offset;
  auto* const attr = reinterpret_cast<attrmsg*>(start);
  store_be<uint32_t>(attr, ATTR_EXTENDED | uint32_t{type} << ATTR_TYPE_SHIFT);
  store_be<uint16_t>(attr + 1, name.size());
  *data = start + header_len;
  std::fill(std::ranges::copy(name, start + ATTR_NAME_OFFSET).out, *data, '\0');
  finish_last(buf, attr, header_len + len);
  return attr;
}

int pack_add_data(attr_buf* buf, attrmsg_type type, std::string_view name, const void* data, size_t len) {
  char* payload = nullptr;
  if (pack_add(buf, type, name, len, &payload) == nullptr) return -1;
  std::copy_n(static_cast<const char*>(data), len, payload);
  return 0;
}

attrmsg* pack_reserve_raw(attr_buf* buf, std::string_view name, size_t max_len, char** data) {
  return pack_add(buf, ATTRMSG_TYPE_RAW, name, max_len, data);
}

int pack_set_data_len(attr_buf* buf, attrmsg* attr, size_t len) {
  finish_last(buf, attr, attr_payload_offset(attr_name(attr).size()) + len);
  return 0;
}
