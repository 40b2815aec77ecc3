/*
 * Writes and reads whole frames on a connection. The root attribute's first word travels in the
 * head, so the body starts one word into the root, and the reader puts that word back in front to
 * have the root in one piece. A read checks the head before it uses the length in it, then makes
 * room and fetches the body. The buffer is reused, so the next read overwrites the last frame.
 */
#include "libzbsd/frame.h"

#include <cstring>
#include <utility>

#include "libpal/basic/log.h"

namespace {

// 'Z' is 90, outside the TLS types 20 to 23, so a valid head cannot pass for a TLS record.
constexpr uint8_t MAGIC[2] = {'Z', 'B'};

/// A TLS record begins with its type, from change_cipher_spec to application_data, and the major version 3.
constexpr uint8_t TLS_FIRST_TYPE = 20;
constexpr uint8_t TLS_LAST_TYPE = 23;
constexpr uint8_t TLS_MAJOR_VERSION = 3;

bool starts_like_tls(const zbsd_frame_head& head, ssize_t got) {
  // With fewer than two bytes, magic[1] would be left over from an earlier frame.
  return got >= 2 && head.magic[0] >= TLS_FIRST_TYPE && head.magic[0] <= TLS_LAST_TYPE &&
         head.magic[1] == TLS_MAJOR_VERSION;
}

/// Up to here a copy is cheaper than a second system call and a second packet.
constexpr size_t SMALL_FRAME_SIZE = 8192;

bool write_part(net_conn* conn, const char* part, const void* data, size_t len) {
  if (std::cmp_equal(net_write(conn, data, len), len)) return true;
  PL_LOG(LOG2_VERB, "net_write %s len=%zu error\n", part, len);
  return false;
}

zbsd_status read_head(net_conn* conn, zbsd_frame_head* head) {
  const ssize_t got = net_read(conn, head, sizeof *head);
  if (got < 0) return ZBSD_NET_ERROR;
  if (got == 0) return ZBSD_TIMEOUT;
  // A server of zbps:// answers a frame with an alert, which is shorter than a head.
  if (starts_like_tls(*head, got)) {
    PL_LOG(LOG2_VERB, "a tls record %02x %02x\n", head->magic[0], head->magic[1]);
    return ZBSD_TLS_REPLY;
  }
  if (got != sizeof *head) {
    PL_LOG(LOG2_VERB, "net_read head len=%zd need=%zu\n", got, sizeof *head);
    return ZBSD_LENGTH_ERROR;
  }
  if (std::memcmp(head->magic, MAGIC, sizeof MAGIC) != 0) {
    PL_LOG(LOG2_VERB, "magic error %02x %02x\n", head->magic[0], head->magic[1]);
    return ZBSD_DATA_ERROR;
  }
  // The length counts its own word of 4 bytes. With 0, the body length computed from it would wrap
  // to a huge number.
  return attr_raw_len(&head->root) >= sizeof(attrmsg) ? ZBSD_OK : ZBSD_LENGTH_ERROR;
}

bool make_room(zbsd_frame_buf* frame, size_t len) {
  const size_t needed = len + sizeof(attrmsg);
  if (frame->capacity >= needed) return true;

  // The old block goes first, so its contents are lost and the two never exist at once. A failure
  // leaves capacity 0, and the next call tries again.
  frame->data.reset();
  frame->data = os_alloc_array<char>(needed);
  frame->capacity = frame->data ? needed : 0;
  if (!frame->data) PL_LOG(LOG2_ERR, "malloc [%zu] erorr\n", len);
  return frame->data != nullptr;
}

}  // namespace

bool zbsd_frame_write(net_conn* conn, uint8_t version, uint8_t kind, const attrmsg* root, size_t len) {
  const zbsd_frame_head head{.magic = {MAGIC[0], MAGIC[1]}, .version = version, .kind = kind, .root = *root};
  const size_t body_len = len - sizeof(attrmsg);
  // A padded length of 8188 gives 8 + 8184 = 8192 bytes and one write; 8192 gives 8196 bytes and
  // two.
  if (sizeof head + body_len > SMALL_FRAME_SIZE) {
    return write_part(conn, "head", &head, sizeof head) && write_part(conn, "data", root + 1, body_len);
  }

  char whole[SMALL_FRAME_SIZE];
  std::memcpy(whole, &head, sizeof head);
  std::memcpy(whole + sizeof head, root + 1, body_len);
  return write_part(conn, "data", whole, sizeof head + body_len);
}

zbsd_status zbsd_frame_read(net_conn* conn, zbsd_frame_buf* frame) {
  if (const zbsd_status status = read_head(conn, &frame->head); status != ZBSD_OK) return status;
  const size_t len = attr_padded_len(&frame->head.root);
  if (!make_room(frame, len)) return ZBSD_MEMORY_ERROR;

  const size_t body_len = len - sizeof(attrmsg);
  const ssize_t got = net_read(conn, frame->data.get() + sizeof(attrmsg), body_len);
  if (got < 0) return ZBSD_NET_ERROR;
  if (std::cmp_not_equal(got, body_len)) {
    PL_LOG(LOG2_DBG, "net_read len=%zd need=%zu\n", got, body_len);
    return ZBSD_LENGTH_ERROR;
  }
  // Done last, so root() matches the new head only after ZBSD_OK.
  std::memcpy(frame->data.get(), &frame->head.root, sizeof(attrmsg));
  return ZBSD_OK;
}
