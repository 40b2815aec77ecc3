// Trimming, splitting, comparing and number parsing on string views. ASCII only, whatever the locale; nothing logs.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";

constexpr bool ascii_is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool ascii_is_letter(char c) { return ascii_lower(c) != ascii_upper(c); }

/// A null text is an empty view.
constexpr std::string_view sv_of(const char* text) { return text != nullptr ? text : ""; }

constexpr bool sv_contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }
constexpr bool sv_contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
constexpr bool sv_contains_any(std::string_view text, std::string_view set) {
  return text.find_first_of(set) != std::string_view::npos;
}

std::string_view sv_trim(std::string_view text, std::string_view set = WHITE_SPACE);
std::string_view sv_trim_left(std::string_view text, std::string_view set = WHITE_SPACE);
std::string_view sv_trim_right(std::string_view text, std::string_view set = WHITE_SPACE);
/// The text without one enclosing pair, when it has it.
std::string_view sv_unwrap(std::string_view text, char first, char last);

/// Every character of `separators` ends a field, so empty fields count and an empty text is one empty field.
std::vector<std::string_view> sv_split(std::string_view text, std::string_view separators);
/// The fields that are not empty.
std::vector<std::string_view> sv_tokens(std::string_view text, std::string_view separators = WHITE_SPACE);

std::string sv_join(const std::vector<std::string_view>& pieces, std::string_view separator);

struct sv_halves {
  std::string_view before;  ///< The whole text when the separator is not in it.
  std::string_view after;
  bool found;
};

/// Cuts at the first separator, which belongs to neither half.
sv_halves sv_cut(std::string_view text, char separator);
sv_halves sv_cut(std::string_view text, std::string_view separator);

/// Removes what stands before the first character of `stops` (or everything) from `rest`, and answers it.
std::string_view sv_take_until(std::string_view& rest, std::string_view stops);
/// Removes `prefix` from `rest` when it starts with it, and answers whether it did.
bool sv_consume(std::string_view& rest, std::string_view prefix);

/// Whether it is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool sv_is_utf8(std::string_view text);

bool sv_iequals(std::string_view a, std::string_view b);
bool sv_istarts_with(std::string_view text, std::string_view prefix);
bool sv_iends_with(std::string_view text, std::string_view suffix);

/// The whole text as a number that fits T: digits, after a '-' for a signed T. No blanks, '+' or base prefix.
template <std::integral T>
std::optional<T> sv_to_int(std::string_view text, int base = 10) {
  T value{};
  const char* const end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value, base);
  if (read.ec != std::errc{} || read.ptr != end) return std::nullopt;
  return value;
}

/// Stores the text and a NUL; `text` may lie inside `dest`. What does not fit is not stored, and `dest` stays as it
/// was.
[[nodiscard]] bool sv_store(char* dest, size_t size, std::string_view text);
/// Stores as much as fits before the NUL, and answers `dest`. With `size` 0 nothing is stored, not even the NUL.
char* sv_store_cut(char* dest, size_t size, std::string_view text);
/// A terminated copy that the caller frees with os_free; null when memory runs out.
[[nodiscard]] char* sv_dup(std::string_view text);
