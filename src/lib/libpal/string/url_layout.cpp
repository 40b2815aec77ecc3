#include "libpal/string/url_layout.h"

#include <algorithm>
#include <cstdint>

#include "libpal/string/quote.h"
#include "libpal/string/view.h"

namespace {

constexpr std::string_view AUTHORITY_ENDS = "/\\?";

/// Tells "user:pass/word" from "host:6688/path" and from "host/path".
bool reads_as_credentials(std::string_view text) {
  auto [user, password, has_password] = sv_cut(text, ':');
  if (user.starts_with('[') || sv_contains_any(user, AUTHORITY_ENDS)) return false;
  const bool starts_like_port = sv_to_int<uint16_t>(sv_take_until(password, AUTHORITY_ENDS)).has_value();
  return !starts_like_port || password.empty();
}

}  // namespace

std::string url_cleaned(std::string_view text) {
  std::string cleaned{sv_unquote_all(text)};
  std::ranges::replace(cleaned, '\\', '/');
  return cleaned;
}

std::optional<std::string_view> url_take_scheme(std::string_view& rest) {
  if (sv_consume(rest, URL_SESSION_MARK)) return "name";
  const sv_halves cut = sv_cut(rest, URL_SCHEME_MARK);
  if (!cut.found || sv_contains(cut.before, '?')) return std::nullopt;
  rest = cut.after;
  return cut.before;
}

size_t url_user_end(std::string_view rest) {
  const size_t first = rest.find('@');
  if (first == std::string_view::npos || !reads_as_credentials(rest.substr(0, first))) return std::string_view::npos;
  return rest.rfind('@', rest.find_first_of(AUTHORITY_ENDS, first));
}

size_t url_query_mark(std::string_view text) {
  std::string_view rest = text;
  if (url_take_scheme(rest)) {
    if (const size_t at = url_user_end(rest); at != std::string_view::npos) rest.remove_prefix(at);
  }
  sv_take_until(rest, "?");
  return text.size() - rest.size();
}
