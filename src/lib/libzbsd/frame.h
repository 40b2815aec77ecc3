// A frame: four bytes of magic, version and kind, and then one padded root attribute. Both ends frame alike.
// After a failure the stream is out of step, and its owner must close it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libnet/conn.h"
#include "libpack/attr.h"
#include "libpal/memory/alloc.h"
#include "libzbsd/status.h"

struct zbsd_frame_head {
  uint8_t magic[2];
  uint8_t version;
  uint8_t kind;
  attrmsg root;  ///< The root's word, which alone tells how long the frame is.
};
static_assert(sizeof(zbsd_frame_head) == 8);

/// Holds the last frame read. It only grows.
struct zbsd_frame_buf {
  zbsd_frame_head head{};
  os_ptr<char[]> data;
  size_t capacity = 0;

  const attrmsg* root() const { return reinterpret_cast<const attrmsg*>(data.get()); }
};

/// `len` is the root's padded length. Answers whether all of it was written; errno has the reason if not.
[[nodiscard]] bool zbsd_frame_write(net_conn* conn, uint8_t version, uint8_t kind, const attrmsg* root, size_t len);

[[nodiscard]] zbsd_status zbsd_frame_read(net_conn* conn, zbsd_frame_buf* frame);
