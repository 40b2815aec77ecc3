#include "libpal/string/base64.h"

#include <cstring>
#include <span>
#include <utility>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/view.h"

namespace {

struct alphabet {
  std::string_view digits;
  char padding;
};

constexpr alphabet STANDARD{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", '='};
constexpr alphabet URL_SAFE{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", ','};

constexpr unsigned DIGIT_BITS = 6;
constexpr unsigned DIGIT_MASK = 0x3f;
constexpr unsigned BYTE_BITS = 8;
constexpr size_t GROUP_DIGITS = 4;
constexpr size_t COUNT_LIMIT = UINT32_MAX / 4;

size_t encode(std::span<const uint8_t> bytes, const alphabet& form, char* out) {
  size_t len = 0;
  unsigned bits = 0;
  unsigned pending = 0;
  for (const uint8_t byte : bytes) {
    bits = bits << BYTE_BITS | byte;
    for (pending += BYTE_BITS; pending >= DIGIT_BITS; pending -= DIGIT_BITS) {
      out[len++] = form.digits[bits >> (pending - DIGIT_BITS) & DIGIT_MASK];
    }
  }
  if (pending > 0) out[len++] = form.digits[bits << (DIGIT_BITS - pending) & DIGIT_MASK];
  while (len % GROUP_DIGITS != 0) out[len++] = form.padding;
  out[len] = '\0';
  return len;
}

char* encode_alloc(const void* bytes, size_t count, str_base64_flag flag) {
  const size_t size = count < COUNT_LIMIT ? str_base64_encoded_size(count) : 1;
  os_text text = os_alloc_array<char>(size);
  return text && str_base64_encode_imp(bytes, count, text.get(), size, flag) >= 0 ? text.release() : nullptr;
}

/// The value of a digit of either alphabet, or npos.
size_t digit_value(char c) {
  const size_t value = STANDARD.digits.find(c);
  return value != std::string_view::npos ? value : URL_SAFE.digits.find(c);
}

}  // namespace

int str_base64_encode_imp(const void* bytes, size_t count, char* out, size_t size, str_base64_flag flag) {
  if (!PL_VERIFY(bytes != nullptr && out != nullptr && count < COUNT_LIMIT && size >= str_base64_encoded_size(count),
                 "ib && ob && !(in >= UINT32_MAX / 4 || on < PL_BASE64_ENCODE_LEN(in))")) {
    return -1;
  }
  const alphabet& form = flag == STR_BASE64_URL ? URL_SAFE : STANDARD;
  return static_cast<int>(encode({static_cast<const uint8_t*>(bytes), count}, form, out));
}

int str_base64_encode(const void* bytes, size_t count, char* out, size_t size) {
  return str_base64_encode_imp(bytes, count, out, size, STR_BASE64_STD);
}

int str_base64url_encode(const void* bytes, size_t count, char* out, size_t size) {
  return str_base64_encode_imp(bytes, count, out, size, STR_BASE64_URL);
}

char* str_base64_encode_alloc(const void* bytes, size_t count) { return encode_alloc(bytes, count, STR_BASE64_STD); }

char* str_base64url_encode_alloc(const void* bytes, size_t count) { return encode_alloc(bytes, count, STR_BASE64_URL); }

char* str_base64_encode_buf_imp(const char* text, char* out, size_t size, str_base64_flag flag) {
  out[0] = '\0';
  if (str_base64_encode_imp(text, std::strlen(text) + 1, out, size, flag) < 0) {
    PL_LOG(LOG2_ERR, "str_base64_encode ib=[%s] failed", text);
  }
  return out;
}

char* str_base64_encode_str_buf(const char* text, char* out, size_t size) {
  return str_base64_encode_buf_imp(text, out, size, STR_BASE64_STD);
}

char* str_base64url_encode_str_buf(const char* text, char* out, size_t size) {
  return str_base64_encode_buf_imp(text, out, size, STR_BASE64_URL);
}

int str_base64_encode_str(const char* text, char* out, size_t size) {
  out[0] = '\0';
  return str_base64_encode(text, std::strlen(text), out, size) >= 0 ? 0 : -1;
}

int str_base64_decode(const char* text, void* out, size_t size) {
  if (!PL_VERIFY(text != nullptr && out != nullptr, "ib && ob")) return -1;
  size_t count = 0;
  unsigned bits = 0;
  unsigned pending = 0;
  for (const char c : std::string_view{text, std::strcspn(text, "=,")}) {
    const size_t value = digit_value(c);
    if (value == std::string_view::npos) {
      PL_LOG(LOG2_ERR, "invalid chr=0x%x [%c]", static_cast<unsigned char>(c), c);
      pl_dump_stack();
      return -1;
    }
    bits = bits << DIGIT_BITS | value;
    pending += DIGIT_BITS;
    if (pending < BYTE_BITS) continue;

    if (count == size) return -1;
    pending -= BYTE_BITS;
    static_cast<uint8_t*>(out)[count++] = static_cast<uint8_t>(bits >> pending);
  }
  return static_cast<int>(count);
}

uint8_t* str_base64_decode_alloc(const char* text, size_t* count) {
  PL_ASSERT(text != nullptr, "ib!=NULL");
  PL_ASSERT(count != nullptr, "on!=NULL");
  const size_t size = std::strlen(text) + 1;
  os_ptr<uint8_t[]> bytes{static_cast<uint8_t*>(os_zalloc(size))};
  const int decoded = bytes ? str_base64_decode(text, bytes.get(), size) : -1;
  if (decoded < 0) return nullptr;
  *count = decoded;
  return bytes.release();
}

char* str_base64_decode_buf(const char* text, char* out, size_t size) {
  const int count = str_base64_decode(text, out, size);
  const bool fills_buffer = std::cmp_equal(count, size);
  // A text that was encoded with its NUL needs no room for another.
  if (count < 0 || (fills_buffer && out[size - 1] != '\0')) {
    PL_LOG(LOG2_ERR, "str_base64_decode ib=[%s] failed", text);
    out[0] = '\0';
  } else if (!fills_buffer) {
    out[count] = '\0';
  }
  return out;
}
