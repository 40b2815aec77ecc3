#include "libpwd/secrets.h"

#include <cstring>
#include <string>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/hash/sha1.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/base64.h"
#include "libpal/string/bounded.h"
#include "libpal/string/hex.h"
#include "libpal/string/view.h"
#include "libpal/utils/rc4.h"
#include "libpwd/masked.h"

namespace {

constexpr char DIGEST_PREFIX[] = "{SHA}";
constexpr char KEY_PREFIX[] = "ZOBRI";

void rc4_in_place(const char* key, char* data, size_t len) {
  pl_rc4_ctx rc4;
  pl_rc4_setup(&rc4, key, std::strlen(key));
  pl_rc4_crypt(&rc4, data, data, len);
}

}  // namespace

char* libpwd_digest(const char* password, char* buf, size_t size) {
  buf[0] = '\0';
  const std::string_view bytes = sv_of(password);
  if (bytes.empty()) return buf;

  uint8_t digest[SHA1_DIGEST_SIZE];
  hash_sha1(bytes.data(), bytes.size(), digest);
  char encoded[str_base64_encoded_size(sizeof digest)];
  str_base64_encode(digest, sizeof digest, encoded, sizeof encoded);
  str_sprintf_s(buf, size, "%s%s", DIGEST_PREFIX, encoded);
  return buf;
}

char* libpwd_digest_alloc(const char* password) {
  char digest[LIBPWD_DIGEST_SIZE];
  return os_strdup(libpwd_digest(password, digest, sizeof digest));
}

int libpwd_build_key(const char* user, const char* password, int /*version*/, const char* cert, char* key,
                     size_t size) {
  PL_LOG(LOG2_VERB, "user=[%s] pwd=[%s] cert=[%s]\n", user, LIBPWD_MASKED, LIBPWD_MASKED);
  sha1_ctx sha1;
  sha1_init(&sha1);
  for (const char* const part : {KEY_PREFIX, user, password, cert}) sha1_update(&sha1, part, std::strlen(part));
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_final(&sha1, digest);

  const bool fits = str_bin2hex_buf(digest, sizeof digest, key, size);
  PL_ASSERT(fits, "ret != FALSE");
  PL_LOG(LOG2_VERB, "lkey=[%s]\n", LIBPWD_MASKED);
  return 0;
}

int libpwd_encode(const char* text, const char* key, char* out, size_t size) {
  std::string cipher{text};
  rc4_in_place(key, cipher.data(), cipher.size());
  out[0] = '\0';
  return cipher.empty() || str_base64_encode(cipher.data(), cipher.size(), out, size) >= 0 ? 0 : -1;
}

int libpwd_decode(const char* text, const char* key, char* out, size_t size) {
  const int len = str_base64_decode(text, out, size);
  if (len <= 0 || static_cast<size_t>(len) >= size) return -1;
  out[len] = '\0';
  rc4_in_place(key, out, len);
  return 0;
}
