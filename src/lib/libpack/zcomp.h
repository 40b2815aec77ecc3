// The codecs that pack file data and listings. A context belongs to one connection, and so to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t ZCOMP_ID_NONE = 0;
inline constexpr int32_t ZCOMP_ID_LZ4 = 1;
inline constexpr size_t ZCOMP_NAME_SIZE = 16;

/// Answers the length stored in `dst`; negative when the result does not fit or the source is damaged.
using zcomp_fn = int (*)(void* state, const void* src, int src_len, void* dst, int dst_capacity);

struct zcomp_codec {
  const char* name;
  int32_t id;
  void* (*create)(void* argument);
  void (*free)(void* state);
  zcomp_fn compress;
  zcomp_fn decompress;
};

extern const zcomp_codec zcomp_lz4_codec;

struct zcomp_instance {
  const zcomp_codec* codec;
  void* state;
};

/// Starts zeroed; its owner fills in `name` or `id` and calls zcomp_ctx_init.
struct zcomp_ctx {
  zcomp_instance* instance;
  char* aligned;
  size_t aligned_size;
  char name[ZCOMP_NAME_SIZE];
  int32_t id;  ///< Chooses the codec when `name` is empty; afterwards that of the codec in use.
  void* create_argument;
};

int zcomp_init();

/// Each answers a new instance for zcomp_codec_free, or null.
[[nodiscard]] zcomp_instance* zcomp_codec_new(const zcomp_codec* codec, void* create_argument);
[[nodiscard]] zcomp_instance* zcomp_codec_find(const char* name, void* create_argument);
[[nodiscard]] zcomp_instance* zcomp_codec_find_id(int32_t id, void* create_argument);
void zcomp_codec_free(zcomp_instance* instance);

/// Replaces what the context holds. Answers -1 for an unknown codec.
[[nodiscard]] int zcomp_ctx_init(zcomp_ctx* ctx);
int zcomp_ctx_free(zcomp_ctx* ctx);

/// The most that `len` bytes can take when packed; 0 when they are too many.
size_t zcomp_bound(size_t len);

/// As zcomp_fn; -1 also for a context without a codec.
[[nodiscard]] int zcomp_compress(zcomp_ctx* ctx, const void* src, size_t src_len, void* dst, size_t dst_capacity);
[[nodiscard]] int zcomp_decompress(zcomp_ctx* ctx, const void* src, size_t src_len, void* dst, size_t dst_capacity);

/// The context's page-aligned buffer, with at least `size` bytes. It is valid until the next such call.
[[nodiscard]] char* zcomp_alloc_align_pagesize(zcomp_ctx* ctx, size_t size);
/// Unpacks into that buffer. Answers 0 only when the result is exactly `plain_len` bytes, else -1.
[[nodiscard]] int zcomp_decompress_aligned(zcomp_ctx* ctx, const void* src, size_t src_len, char** out,
                                           size_t plain_len);
