#include "libbsv/schema.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/view.h"

namespace {

struct field_type {
  std::string_view word;
  val_type type;
  int size;
};

constexpr field_type FIELD_TYPES[] = {
    {"u8", VALUE_TYPE_U8, 1},   {"u16", VALUE_TYPE_U16, 2},     {"u32", VALUE_TYPE_U32, 4},
    {"u64", VALUE_TYPE_U64, 8}, {"str", VALUE_TYPE_STRING, -1},
};

bool is_string(const bsv_field& field) { return field.type == VALUE_TYPE_STRING; }

/// Adds the fields of an item like "pid-u32" or "tag|msg-str", without their offsets.
bool add_item(std::vector<bsv_field>& fields, std::string_view item, const char* text) {
  const auto malformed = [&] {
    PL_LOG_AS("value_get_info", LOG2_ERR, "buf=[%.*s] info=[%s] error\n", static_cast<int>(item.size()), item.data(),
              text);
    return false;
  };
  const sv_halves halves = sv_cut(item, '-');
  if (!halves.found) return malformed();

  const field_type* const type = std::ranges::find(FIELD_TYPES, halves.after, &field_type::word);
  if (type == std::end(FIELD_TYPES)) {
    PL_LOG(LOG2_ERR, "type=[%.*s] error\n", static_cast<int>(halves.after.size()), halves.after.data());
    return false;
  }
  for (const std::string_view name : sv_split(halves.before, type->type == VALUE_TYPE_STRING ? "|" : "")) {
    bsv_field field{.type = type->type, .size = type->size, .offset = -1};
    if (!sv_store(field.name, sizeof field.name, name)) return malformed();
    fields.push_back(field);
  }
  return true;
}

void lay_out(bsv_value& schema) {
  schema.first_str = std::ranges::find_if(schema.val, is_string) - schema.val.begin();
  int offset = 0;
  for (size_t idx = 0; idx < schema.val.size(); ++idx) {
    bsv_field& field = schema.val[idx];
    if (!is_string(field) || idx == schema.first_str) field.offset = offset;
    if (!is_string(field)) offset += field.size;
  }
}

std::optional<uint64_t> read_number(const bsv_value& schema, const void* record, size_t len, const bsv_field& field) {
  if (len < static_cast<size_t>(field.offset) + field.size) return std::nullopt;
  const uint8_t* const bytes = static_cast<const uint8_t*>(record) + field.offset;
  switch (field.type) {
    case VALUE_TYPE_U8: return *bytes;
    case VALUE_TYPE_U16: return load_int<uint16_t>(schema.order, bytes);
    case VALUE_TYPE_U32: return load_int<uint32_t>(schema.order, bytes);
    default: return load_int<uint64_t>(schema.order, bytes);
  }
}

const char* read_string(const bsv_value& schema, const void* record, size_t len, size_t wanted) {
  const std::string_view bytes{static_cast<const char*>(record), len};
  size_t start = schema.val[schema.first_str].offset;
  for (size_t idx = schema.first_str;; ++idx) {
    if (!is_string(schema.val[idx])) continue;
    const size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) return nullptr;
    if (idx == wanted) return &bytes[start];
    start = end + 1;
  }
}

}  // namespace

int value_get_info(bsv_value* schema, const char* text) {
  std::vector<bsv_field> fields;
  for (const std::string_view item : sv_tokens(sv_of(text), ",")) {
    if (!add_item(fields, item, text)) return -1;
  }
  const int count = static_cast<int>(fields.size());
  if (schema != nullptr) {
    schema->val = std::move(fields);
    lay_out(*schema);
  }
  return count;
}

bsv_value* bsv_value_init(const char* text, bool big_endian) {
  os_object<bsv_value> schema = os_make<bsv_value>();
  if (!schema) return nullptr;
  schema->order = big_endian ? std::endian::big : std::endian::little;
  if (value_get_info(schema.get(), text) < 0) {
    PL_LOG(LOG2_DBG, "value_get_info failed\n");
    return nullptr;
  }
  return schema.release();
}

void bsv_value_exit(bsv_value* schema) {
  PL_ASSERT(schema != nullptr, "ctx!=NULL");
  os_delete(schema);
}

size_t bsv_value_get_count(const bsv_value* schema) { return schema->val.size(); }

const bsv_field* bsv_value_get_name(const bsv_value* schema, size_t idx) {
  return idx < schema->val.size() ? &schema->val[idx] : nullptr;
}

int bsv_value_get(value2* out, const bsv_value* schema, const void* record, size_t len, size_t idx) {
  if (!PL_VERIFY(idx < schema->val.size(), "idx<ctx->count_idx")) return -1;
  const bsv_field& field = schema->val[idx];
  *out = {.type = field.type};
  if (is_string(field)) {
    out->value.text = read_string(*schema, record, len, idx);
    return out->value.text != nullptr ? 0 : -1;
  }

  const std::optional<uint64_t> number = read_number(*schema, record, len, field);
  if (!number) return -1;
  if (field.type == VALUE_TYPE_U64) {
    out->value.u64 = *number;
  } else {
    out->value.u32 = static_cast<uint32_t>(*number);
  }
  return 0;
}

int bsv_value_get_by_name(const bsv_value* schema, const void* record, size_t len, const char* name, value2* out) {
  const auto field =
      std::ranges::find_if(schema->val, [name](const bsv_field& row) { return sv_of(name) == row.name; });
  return field != schema->val.end() ? bsv_value_get(out, schema, record, len, field - schema->val.begin()) : -1;
}

uint8_t bsv_value_get_u8(const bsv_value* schema, const void* record, size_t len, size_t idx) {
  return static_cast<uint8_t>(bsv_value_get_u64(schema, record, len, idx));
}

uint16_t bsv_value_get_u16(const bsv_value* schema, const void* record, size_t len, size_t idx) {
  return static_cast<uint16_t>(bsv_value_get_u64(schema, record, len, idx));
}

uint32_t bsv_value_get_u32(const bsv_value* schema, const void* record, size_t len, size_t idx) {
  return static_cast<uint32_t>(bsv_value_get_u64(schema, record, len, idx));
}

uint64_t bsv_value_get_u64(const bsv_value* schema, const void* record, size_t len, size_t idx) {
  if (!PL_VERIFY(idx < schema->val.size(), "idx < ctx->count_idx")) return 0;
  if (!PL_VERIFY(!is_string(schema->val[idx]), "ctx->val[idx].type!=VALUE_TYPE_STRING")) return 0;
  return read_number(*schema, record, len, schema->val[idx]).value_or(0);
}

const char* bsv_value_get_str(const bsv_value* schema, const void* record, size_t len, size_t idx) {
  if (!PL_VERIFY(idx < schema->val.size(), "idx < ctx->count_idx")) return nullptr;
  if (!PL_VERIFY(is_string(schema->val[idx]), "ctx->val[idx].type==VALUE_TYPE_STRING")) return nullptr;
  return read_string(*schema, record, len, idx);
}
