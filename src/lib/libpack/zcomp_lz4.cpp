// The "lz4" codec: the only file that calls the LZ4 library.
#include <lz4.h>

#include "libpack/zcomp.h"
#include "libpal/basic/log.h"

namespace {

/// Gives up some ratio for speed: the packing must not be slower than the link.
constexpr int ACCELERATION = 17;

int compress(void* state, const void* src, int src_len, void* dst, int dst_capacity) {
  const int len = LZ4_compress_fast_extState(state, static_cast<const char*>(src), static_cast<char*>(dst), src_len,
                                             dst_capacity, ACCELERATION);
  // The library reports failure as 0; even an empty source packs to one byte.
  return len > 0 ? len : -1;
}

int decompress(void* /*state*/, const void* src, int src_len, void* dst, int dst_capacity) {
  const int len = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), src_len, dst_capacity);
  // The library tells only how far into the block it got.
  if (len < 0) {
    PL_LOG(LOG2_ERR,
           "lz4 block of %d bytes does not unpack into %d bytes: it is damaged, or unpacks to more, at byte %d\n",
           src_len, dst_capacity, -len - 1);
  }
  return len;
}

}  // namespace

constexpr zcomp_codec zcomp_lz4_codec{
    .name = "lz4",
    .id = ZCOMP_ID_LZ4,
    .create = [](void*) -> void* { return LZ4_createStream(); },
    .free = [](void* state) { LZ4_freeStream(static_cast<LZ4_stream_t*>(state)); },
    .compress = compress,
    .decompress = decompress,
};
