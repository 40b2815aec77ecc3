// How one request ended.
#pragma once

#include <cstdint>

enum zbsd_status : int32_t {
  ZBSD_CODEC_ERROR = -1,  ///< The server accepted a codec that this side cannot set up.
  ZBSD_OK = 0,
  ZBSD_NET_ERROR = 1,  ///< errno has the reason, when there is one.
  ZBSD_DATA_ERROR = 2,
  ZBSD_TIMEOUT = 3,
  ZBSD_SERVER_ERROR = 4,  ///< The reply arrived whole, and its "errno" is not 0.
  ZBSD_MEMORY_ERROR = 5,
  ZBSD_USER_STOP = 6,
  ZBSD_UNPACK_ERROR = 7,
  ZBSD_LENGTH_ERROR = 8,
  ZBSD_EMPTY_PATH = 9,
  ZBSD_TLS_REPLY = 10,       ///< The server answered as over TLS.
  ZBSD_CLOSED_AT_ONCE = 11,  ///< A plain connection ended before the first byte of its first reply.
};

constexpr const char* zbsd_status_name(zbsd_status status) {
  switch (status) {
    case ZBSD_OK: return "ok";
    case ZBSD_NET_ERROR: return "net error";
    case ZBSD_DATA_ERROR: return "net data error";
    case ZBSD_TIMEOUT: return "timeout error";
    case ZBSD_SERVER_ERROR: return "zbsd srv error";
    case ZBSD_MEMORY_ERROR: return "memory error";
    case ZBSD_USER_STOP: return "user stop error";
    case ZBSD_UNPACK_ERROR: return "unpack data error";
    case ZBSD_LENGTH_ERROR: return "data len error";
    case ZBSD_TLS_REPLY: return "tls reply";
    case ZBSD_CLOSED_AT_ONCE: return "closed at once";
    default: return "unkown error";
  }
}
