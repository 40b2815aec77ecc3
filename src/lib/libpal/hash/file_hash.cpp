#include "libpal/hash/crc.h"
#include "libpal/hash/md5.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file.h"
#include "libpal/string/hex.h"

namespace {

constexpr size_t HASH_CHUNK_SIZE = 0x200000;

/// Answers whether `consume` has seen the whole file.
template <typename Consumer>
bool read_chunks(const char* path, Consumer consume) {
  const os_file_ptr file{os_file_open(path, OS_FILE_READ)};
  const os_ptr<uint8_t[]> chunk = os_alloc_array<uint8_t>(HASH_CHUNK_SIZE);
  if (!file || !chunk) return false;

  // A pipe or a device may answer short reads long before its end.
  ssize_t got = 0;
  while ((got = os_file_read(file.get(), chunk.get(), HASH_CHUNK_SIZE)) > 0) consume(chunk.get(), got);
  return got == 0;
}

}  // namespace

int hash_md5_file(const char* path, uint8_t digest[MD5_DIGEST_SIZE]) {
  md5_ctx ctx;
  md5_init(&ctx);
  if (!read_chunks(path, [&ctx](const void* data, size_t len) { md5_update(&ctx, data, len); })) return -1;
  md5_final(&ctx, digest);
  return 0;
}

int hash_md5_file_hex(const char* path, char out[MD5_HEX_SIZE]) {
  out[0] = '\0';
  uint8_t digest[MD5_DIGEST_SIZE];
  if (hash_md5_file(path, digest) < 0) return -1;
  str_bin2hex(digest, sizeof digest, out, MD5_HEX_SIZE);
  return 0;
}

int hash_crc32_file(const char* path, uint32_t* out) {
  uint32_t crc = 0;
  if (!read_chunks(path, [&crc](const void* data, size_t len) { crc = hash_crc32(data, len, crc); })) return -1;
  *out = crc;
  return 0;
}
