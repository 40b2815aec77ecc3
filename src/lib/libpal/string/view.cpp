#include "libpal/string/view.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "libpal/memory/alloc.h"

std::string_view sv_trim(std::string_view text, std::string_view set) {
  return sv_trim_right(sv_trim_left(text, set), set);
}

std::string_view sv_trim_left(std::string_view text, std::string_view set) {
  text.remove_prefix(std::min(text.find_first_not_of(set), text.size()));
  return text;
}

std::string_view sv_trim_right(std::string_view text, std::string_view set) {
  const size_t last = text.find_last_not_of(set);
  return text.substr(0, last != std::string_view::npos ? last + 1 : 0);
}

std::string_view sv_unwrap(std::string_view text, char first, char last) {
  const bool wrapped = text.size() > 1 && text.front() == first && text.back() == last;
  return wrapped ? text.substr(1, text.size() - 2) : text;
}

std::vector<std::string_view> sv_split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> fields;
  for (;; text.remove_prefix(1)) {
    fields.push_back(sv_take_until(text, separators));
    if (text.empty()) return fields;
  }
}

std::vector<std::string_view> sv_tokens(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> tokens = sv_split(text, separators);
  std::erase(tokens, std::string_view{});
  return tokens;
}

std::string sv_join(const std::vector<std::string_view>& pieces, std::string_view separator) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece).append(separator);
  if (!pieces.empty()) text.resize(text.size() - separator.size());
  return text;
}

sv_halves sv_cut(std::string_view text, char separator) { return sv_cut(text, std::string_view{&separator, 1}); }

sv_halves sv_cut(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return {.before = text, .after = text.substr(text.size()), .found = false};
  return {.before = text.substr(0, at), .after = text.substr(at + separator.size()), .found = true};
}

std::string_view sv_take_until(std::string_view& rest, std::string_view stops) {
  const std::string_view taken = rest.substr(0, rest.find_first_of(stops));
  rest.remove_prefix(taken.size());
  return taken;
}

bool sv_consume(std::string_view& rest, std::string_view prefix) {
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  return true;
}

bool sv_is_utf8(std::string_view text) {
  constexpr char32_t LOWEST_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
  while (!text.empty()) {
    const size_t ones = std::countl_one<uint8_t>(text.front());
    if (ones == 1 || ones >= std::size(LOWEST_OF_LENGTH) || ones > text.size()) return false;
    const size_t length = std::max<size_t>(ones, 1);

    char32_t point = text.front() & (0x7f >> ones);
    for (const uint8_t next : text.substr(1, length - 1)) {
      if (std::countl_one(next) != 1) return false;
      point = point << 6 | (next & 0x3f);
    }
    if (point < LOWEST_OF_LENGTH[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool sv_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

bool sv_istarts_with(std::string_view text, std::string_view prefix) {
  return sv_iequals(text.substr(0, prefix.size()), prefix);
}

bool sv_iends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && sv_iequals(text.substr(text.size() - suffix.size()), suffix);
}

bool sv_store(char* dest, size_t size, std::string_view text) {
  if (text.size() >= size) return false;
  sv_store_cut(dest, size, text);
  return true;
}

char* sv_store_cut(char* dest, size_t size, std::string_view text) {
  if (size == 0) return dest;
  const size_t len = std::min(text.size(), size - 1);
  std::char_traits<char>::move(dest, text.data(), len);
  dest[len] = '\0';
  return dest;
}

char* sv_dup(std::string_view text) {
  char* const copy = os_alloc_array<char>(text.size() + 1).release();
  return copy != nullptr ? sv_store_cut(copy, text.size() + 1, text) : nullptr;
}
