#include "libpal/string/hex.h"

#include <climits>
#include <cstring>
#include <span>

#include "libpal/memory/alloc.h"
#include "libpal/string/edit.h"
#include "libpal/string/names.h"
#include "libpal/string/view.h"

namespace {

constexpr std::string_view DIGITS = "0123456789abcdef";
constexpr std::string_view PAIR_SEPARATORS = "_ -.:";

/// Takes two digits off `rest`, and appends their byte.
bool take_pair(std::string_view& rest, std::string& bytes) {
  uint8_t high = 0;
  uint8_t low = 0;
  if (rest.size() < 2 || !hex_digit_get(&high, rest[0]) || !hex_digit_get(&low, rest[1])) return false;
  bytes += static_cast<char>(high * 16 + low);
  rest.remove_prefix(2);
  return true;
}

std::optional<std::string> decoded(std::string_view digits) {
  std::string bytes;
  while (!digits.empty()) {
    if (!take_pair(digits, bytes)) return std::nullopt;
  }
  return bytes;
}

/// Answers the count, or -1 when the bytes do not fit.
int store_bytes(std::string_view bytes, void* out, size_t size) {
  return bytes.size() <= size ? static_cast<int>(bytes.copy(static_cast<char*>(out), bytes.size())) : -1;
}

uint8_t* dup_bytes(std::string_view bytes) { return reinterpret_cast<uint8_t*>(sv_dup(bytes)); }

}  // namespace

int hex_table_value(char c) {
  if (ascii_is_digit(c)) return c - '0';
  const char letter = ascii_lower(c);
  return letter >= 'a' && letter <= 'f' ? letter - 'a' + 10 : -1;
}

bool hex_digit_get(uint8_t* out, char c) {
  const int value = hex_table_value(c);
  if (value >= 0) *out = static_cast<uint8_t>(value);
  return value >= 0;
}

int str_bin2hex(const void* bytes, size_t count, char* out, size_t size) {
  if (count == STR_HEX_WHOLE_TEXT) count = std::strlen(static_cast<const char*>(bytes));
  if (count >= INT_MAX / 2) return -1;
  const size_t len = 2 * count;
  if (out == nullptr) return static_cast<int>(len + 1);
  if (size <= len) return -1;

  for (const uint8_t byte : std::span{static_cast<const uint8_t*>(bytes), count}) {
    *out++ = DIGITS[byte / 16];
    *out++ = DIGITS[byte % 16];
  }
  *out = '\0';
  return static_cast<int>(len);
}

bool str_bin2hex_buf(const void* bytes, size_t count, char* out, size_t size) {
  if (size > 0) out[0] = '\0';
  return str_bin2hex(bytes, count, out, size) >= 0;
}

char* str_bin2hex_alloc(const void* bytes, size_t count) {
  const int size = str_bin2hex(bytes, count, nullptr, 0);
  os_text text = size > 0 ? os_alloc_array<char>(size) : nullptr;
  if (text) str_bin2hex(bytes, count, text.get(), size);
  return text.release();
}

char* str_str2hex_alloc(const char* text) { return str_bin2hex_alloc(text, STR_HEX_WHOLE_TEXT); }

int str_hex2bin(const char* hex, bool add_nul, void* out, size_t size) {
  const size_t len = std::strlen(hex);
  if (len % 2 != 0) return -1;
  const size_t needed = len / 2 + (add_nul ? 1 : 0);
  if (out == nullptr) return static_cast<int>(needed);

  const std::optional<std::string> bytes = decoded(hex);
  return bytes && store_bytes({bytes->c_str(), needed}, out, size) >= 0 ? static_cast<int>(bytes->size()) : -1;
}

uint8_t* str_hex2bin_alloc(const char* hex, size_t* count) {
  const std::optional<std::string> bytes = decoded(hex);
  if (!bytes) return nullptr;
  if (count != nullptr) *count = bytes->size();
  return dup_bytes(*bytes);
}

uint8_t* str_hex2bin_alloc_blank(char* hex, size_t* count) {
  return str_hex2bin_alloc(str_delchars(hex, " \t\r\n"), count);
}

char* str_hex2str_alloc(const char* hex) { return reinterpret_cast<char*>(str_hex2bin_alloc(hex, nullptr)); }

char* str_hex2digits_alloc(const char* hex, bool keep) {
  os_text digits{str_hex2str_alloc(hex)};
  const size_t len = sv_of(digits.get()).size();
  if (len == 0 || len % 2 != 0 || !str_is_digits(digits.get())) return nullptr;
  for (size_t at = 0; !keep && at < len; at += 2) std::swap(digits[at], digits[at + 1]);
  return digits.release();
}

int str_hex_pattern_alloc(const char* pattern, uint8_t** value, size_t* count, char** mask) {
  *value = nullptr;
  *mask = nullptr;
  *count = 0;
  std::string bytes;
  std::string kinds;
  for (std::string_view rest = pattern; !rest.empty();) {
    const bool is_wildcard = sv_consume(rest, "?");
    if (is_wildcard) bytes += '\0';
    if (!is_wildcard && !take_pair(rest, bytes)) return -1;
    kinds += is_wildcard ? STR_HEX_MASK_ANY : STR_HEX_MASK_FIXED;
  }
  if (bytes.empty()) return 0;

  os_ptr<uint8_t[]> new_value{dup_bytes(bytes)};
  os_text new_mask{sv_dup(kinds)};
  if (!new_value || !new_mask) return -1;
  *value = new_value.release();
  *mask = new_mask.release();
  *count = bytes.size();
  return static_cast<int>(bytes.size());
}

int str_hex2bin_skip_sep(const char* hex, size_t length, void* out, size_t size) {
  if (length <= 1 || size <= length / 3) return -1;
  std::string bytes;
  for (std::string_view rest{hex, length}; (rest = sv_trim_left(rest, PAIR_SEPARATORS)).size() > 1;) {
    if (!take_pair(rest, bytes)) return -1;
  }
  return store_bytes(bytes, out, size);
}

bool str_hex2bin_n(const char* hex, size_t length, void* out, size_t size, size_t* count) {
  const std::optional<std::string> bytes = decoded({hex, length});
  if (!bytes || store_bytes(*bytes, out, size) < 0) return false;
  if (count != nullptr) *count = bytes->size();
  return true;
}

int str_hex_sep2bin(const char* hex, char separator, void* out, size_t size) {
  std::string bytes;
  for (std::string_view rest = hex; !rest.empty();) {
    if (!take_pair(rest, bytes)) return 1;
    if (separator != '\0' && !rest.empty() && !sv_consume(rest, {&separator, 1})) return 1;
  }
  return store_bytes(bytes, out, size) >= 0 ? 0 : 1;
}
