#include "libpal/qexpr/byte_search.h"

#include <array>
#include <cstring>

#include "libpal/memory/alloc.h"
#include "libpal/string/hex.h"
#include "libpal/string/view.h"

const uint8_t* mem_search(const void* data, size_t len, const void* pattern, size_t pattern_len) {
  if (pattern_len == 0 || pattern_len > len) return nullptr;
  const auto* const bytes = static_cast<const uint8_t*>(data);
  const auto* const wanted = static_cast<const uint8_t*>(pattern);

  // Sunday's quick search: the byte behind the window says how far the window may move.
  std::array<size_t, 256> shift{};
  shift.fill(pattern_len + 1);
  for (size_t n = 0; n < pattern_len; ++n) shift[wanted[n]] = pattern_len - n;

  const size_t last = len - pattern_len;
  for (size_t at = 0; at <= last; at += shift[bytes[at + pattern_len]]) {
    if (std::memcmp(bytes + at, wanted, pattern_len) == 0) return bytes + at;
    if (at == last) break;
  }
  return nullptr;
}

const uint8_t* mem_search_str(const void* data, size_t len, const char* pattern) {
  return mem_search(data, len, pattern, std::strlen(pattern));
}

const uint8_t* mem_search_wild(const void* data, size_t len, const void* pattern, size_t pattern_len,
                               std::string_view mask) {
  if (pattern_len == 0 || pattern_len > len || mask.size() < pattern_len) return nullptr;
  const auto* const bytes = static_cast<const uint8_t*>(data);
  const auto* const wanted = static_cast<const uint8_t*>(pattern);

  for (size_t at = 0; at <= len - pattern_len; ++at) {
    size_t n = 0;
    while (n < pattern_len && (mask[n] == STR_HEX_MASK_ANY || bytes[at + n] == wanted[n])) ++n;
    if (n == pattern_len) return bytes + at;
  }
  return nullptr;
}

const uint8_t* mem_search_nomask(const void* data, size_t len, const void* pattern, size_t pattern_len) {
  return mem_search(data, len, pattern, pattern_len);
}

const uint8_t* qexpr_findhex(const void* data, size_t len, const char* hex) {
  uint8_t* pattern = nullptr;
  char* mask = nullptr;
  size_t count = 0;
  if (str_hex_pattern_alloc(hex, &pattern, &count, &mask) <= 0) return nullptr;
  const os_ptr<uint8_t[]> pattern_owner{pattern};
  const os_text mask_owner{mask};
  return sv_contains(hex, STR_HEX_MASK_ANY) ? mem_search_wild(data, len, pattern, count, {mask, count})
                                            : mem_search(data, len, pattern, count);
}
