#include "libzbsd/message.h"

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"

namespace {

/// Packs straight into the message, so that file data is copied only once.
zbsd_status add_packed(attr_buf* buf, zcomp_ctx* codec, std::string_view name, std::string_view plain) {
  const size_t room = zcomp_bound(plain.size());
  char* data = nullptr;
  attrmsg* const attr = pack_reserve_raw(buf, name, room, &data);
  if (attr == nullptr) return ZBSD_MEMORY_ERROR;

  const int len = zcomp_compress(codec, plain.data(), plain.size(), data, room);
  if (len < 0) return ZBSD_UNPACK_ERROR;
  pack_set_data_len(buf, attr, len);
  return ZBSD_OK;
}

zbsd_status add_value(attr_buf* buf, zcomp_ctx* codec, const attrmsg_policy& row, const zbsd_value& value) {
  if (value.pack) return add_packed(buf, codec, row.name, value.bytes);

  char number[sizeof(uint64_t)];
  std::string_view payload = value.bytes;
  if (const size_t size = attr_int_size(row.type); size != 0) {
    store_be<uint64_t>(number, value.number);
    payload = {std::end(number) - size, size};
  }
  return pack_add_data(buf, row.type, row.name, payload.data(), payload.size()) == 0 ? ZBSD_OK : ZBSD_MEMORY_ERROR;
}

}  // namespace

zbsd_status zbsd_message_add(attr_buf* buf, zcomp_ctx* codec, zbsd_layout layout, zbsd_values values) {
  PL_ASSERT(values.size() >= layout.size(), "values.size() >= layout.size()");
  const zbsd_value* value = values.begin();
  for (const attrmsg_policy& row : layout) {
    if (const zbsd_status status = add_value(buf, codec, row, *value++); status != ZBSD_OK) return status;
  }
  return ZBSD_OK;
}

int cli_attrmsg_parse(zbsd_layout policy, const attrmsg** table, std::string_view payload) {
  // An invalid attribute only ends the matching: what was found before it decides.
  pack_parse(policy, table, payload);
  for (size_t i = 0; i < policy.size(); ++i) {
    if (i == ZBSD_OUTCOME_FIELDS && attr_integer(table[0]) != 0) break;
    if (table[i] == nullptr) {
      PL_LOG(i < ZBSD_OUTCOME_FIELDS ? LOG2_VERB : LOG2_ERR, "ba[%zu]=NULL error\n", i);
      return -1;
    }
  }
  return 0;
}
