#include "libpack/zcomp.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"

namespace {

constexpr size_t MAX_PLAIN_LEN = 0x7e000000;

int copy_bytes(void* /*state*/, const void* src, int src_len, void* dst, int dst_capacity) {
  if (src_len > dst_capacity) {
    PL_LOG(LOG2_ERR, "block of %d bytes does not fit into %d\n", src_len, dst_capacity);
    return -1;
  }
  std::copy_n(static_cast<const char*>(src), src_len, static_cast<char*>(dst));
  return src_len;
}

/// A null state would mean failure.
char no_state;

constexpr zcomp_codec none_codec{
    .name = "none",
    .id = ZCOMP_ID_NONE,
    .create = [](void*) -> void* { return &no_state; },
    .free = [](void*) {},
    .compress = copy_bytes,
    .decompress = copy_bytes,
};

constexpr const zcomp_codec* codecs[] = {&none_codec, &zcomp_lz4_codec};

template <typename Wanted>
zcomp_instance* instance_of_first(Wanted wanted, void* create_argument) {
  const auto* const found = std::ranges::find_if(codecs, wanted);
  return found != std::end(codecs) ? zcomp_codec_new(*found, create_argument) : nullptr;
}

int run(const zcomp_ctx* ctx, zcomp_fn zcomp_codec::*direction, const void* src, size_t src_len, void* dst,
        size_t dst_capacity) {
  const zcomp_instance* const instance = ctx->instance;
  if (instance == nullptr || src_len > INT_MAX) return -1;
  return (instance->codec->*direction)(instance->state, src, static_cast<int>(src_len), dst,
                                       static_cast<int>(std::min<size_t>(dst_capacity, INT_MAX)));
}

void free_aligned(zcomp_ctx* ctx) {
  if (ctx->aligned != nullptr) os_free_align(std::exchange(ctx->aligned, nullptr));
  ctx->aligned_size = 0;
}

}  // namespace

int zcomp_init() { return 0; }

zcomp_instance* zcomp_codec_new(const zcomp_codec* codec, void* create_argument) {
  os_object<zcomp_instance> instance = os_make<zcomp_instance>();
  if (!instance) return nullptr;
  *instance = {.codec = codec, .state = codec->create(create_argument)};
  return instance->state != nullptr ? instance.release() : nullptr;
}

zcomp_instance* zcomp_codec_find(const char* name, void* create_argument) {
  return instance_of_first([name](const zcomp_codec* codec) { return std::strcmp(codec->name, name) == 0; },
                           create_argument);
}

zcomp_instance* zcomp_codec_find_id(int32_t id, void* create_argument) {
  return instance_of_first([id](const zcomp_codec* codec) { return codec->id == id; }, create_argument);
}

void zcomp_codec_free(zcomp_instance* instance) {
  if (instance != nullptr) instance->codec->free(instance->state);
  os_delete(instance);
}

int zcomp_ctx_init(zcomp_ctx* ctx) {
  zcomp_ctx_free(ctx);
  ctx->instance = ctx->name[0] != '\0' ? zcomp_codec_find(ctx->name, ctx->create_argument)
                                       : zcomp_codec_find_id(ctx->id, ctx->create_argument);
  if (ctx->instance == nullptr) return -1;
  ctx->id = ctx->instance->codec->id;
  return 0;
}

int zcomp_ctx_free(zcomp_ctx* ctx) {
  zcomp_codec_free(std::exchange(ctx->instance, nullptr));
  free_aligned(ctx);
  return 0;
}

size_t zcomp_bound(size_t len) { return len <= MAX_PLAIN_LEN ? len + len / 255 + 16 : 0; }

int zcomp_compress(zcomp_ctx* ctx, const void* src, size_t src_len, void* dst, size_t dst_capacity) {
  return run(ctx, &zcomp_codec::compress, src, src_len, dst, dst_capacity);
}

int zcomp_decompress(zcomp_ctx* ctx, const void* src, size_t src_len, void* dst, size_t dst_capacity) {
  return run(ctx, &zcomp_codec::decompress, src, src_len, dst, dst_capacity);
}

char* zcomp_alloc_align_pagesize(zcomp_ctx* ctx, size_t size) {
  size = std::max<size_t>(size, 1);
  if (ctx->aligned_size < size) {
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size < 2) {
      PL_LOG(LOG2_WARN, "align must >=2\n");
      return nullptr;
    }
    free_aligned(ctx);
    ctx->aligned = static_cast<char*>(os_malloc_align(size, page_size));
    if (ctx->aligned == nullptr) return nullptr;
    ctx->aligned_size = size;
  }
  ctx->aligned[0] = '\0';
  return ctx->aligned;
}

int zcomp_decompress_aligned(zcomp_ctx* ctx, const void* src, size_t src_len, char** out, size_t plain_len) {
  *out = zcomp_alloc_align_pagesize(ctx, plain_len);
  return *out != nullptr && std::cmp_equal(zcomp_decompress(ctx, src, src_len, *out, plain_len), plain_len) ? 0 : -1;
}
