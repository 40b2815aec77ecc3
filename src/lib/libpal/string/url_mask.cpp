#include <algorithm>

#include "libpal/string/url.h"
#include "libpal/string/url_layout.h"
#include "libpal/string/view.h"

namespace {

constexpr std::string_view SECRET_KEYS[] = {"alg", "cert", "key", "lkey", "passwd", "password", "proxy_url", "pwd"};
constexpr std::string_view MASK = "***";
/// What a secret's bytes become where its length has to stay.
constexpr char SECRET_FILL = '*';
/// What the parser strips from around a URL.
constexpr std::string_view WRAPPING = "\"' \t\n\v\f\r";
constexpr size_t npos = std::string_view::npos;

/// The key that ends `text`.
std::string_view last_key(std::string_view text) {
  text = sv_trim_right(text);
  const auto in_key = [](char c) { return ascii_is_letter(c) || ascii_is_digit(c) || c == '_'; };
  return {std::find_if_not(text.rbegin(), text.rend(), in_key).base(), text.end()};
}

/// The last '@' that is not in a query value, or npos.
size_t last_at_outside_values(std::string_view rest) {
  size_t last = npos;
  bool in_query = false;
  bool in_value = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?') in_query = true;
    if (rest[i] == '=' || rest[i] == '&') in_value = in_query && rest[i] == '=';
    if (rest[i] == '@' && !in_value) last = i;
  }
  return last;
}

/// The longest piece of what follows a scheme that the parser, or the person who typed it, may take for the password.
std::string_view password_in(std::string_view rest) {
  const size_t parsed = url_user_end(rest);
  const size_t typed = last_at_outside_values(rest);
  const size_t at = parsed == npos || (typed != npos && typed > parsed) ? typed : parsed;
  return at != npos ? sv_cut(rest.substr(0, at), ':').after : "";
}

/// In "user:password" with the host forgotten, the password stands where a port would.
std::string_view bad_port_in(std::string_view rest) {
  const std::string_view authority = sv_take_until(rest, "/?\"' ");
  if (sv_contains_any(authority, "[@")) return "";
  const std::string_view port = sv_cut(authority, ':').after;
  return std::ranges::all_of(port, ascii_is_digit) ? "" : port;
}

/// Whether what follows `prefix` stands in the value of a query key, where a URL ends with the value.
bool in_query_value(std::string_view prefix) {
  const size_t query = prefix.find('?');
  const size_t last = prefix.find_last_of("=&");
  return query != npos && last != npos && last > query && prefix[last] == '=';
}

/// Pieces of `text`, which may be empty and may overlap.
std::vector<std::string_view> secrets_in(std::string_view text) {
  std::vector<std::string_view> secrets;
  for (sv_halves cut = sv_cut(text, '='); cut.found; cut = sv_cut(cut.after, '=')) {
    if (url_is_secret_key(last_key(cut.before))) secrets.push_back(sv_cut(cut.after, '&').before);
  }

  if (std::string_view rest = sv_trim_left(text, WRAPPING); sv_consume(rest, URL_SESSION_MARK)) {
    secrets.push_back(password_in(rest));
  } else if (const sv_halves cut = sv_cut(text, URL_SCHEME_MARK); !text.starts_with('/')) {
    if (!cut.found || sv_contains(cut.before, '@')) secrets.push_back(password_in(cut.before));
  }
  for (sv_halves cut = sv_cut(text, URL_SCHEME_MARK); cut.found; cut = sv_cut(cut.after, URL_SCHEME_MARK)) {
    const std::string_view prefix = text.substr(0, cut.after.data() - text.data());
    const std::string_view url = in_query_value(prefix) ? sv_cut(cut.after, '&').before : cut.after;
    secrets.push_back(password_in(url));
    secrets.push_back(bad_port_in(url));
  }
  return secrets;
}

/// Whether each byte of `text` is part of a secret.
std::vector<bool> secret_bytes(std::string_view text) {
  // To the parser a backslash is a slash.
  std::string slashed{text};
  std::ranges::replace(slashed, '\\', '/');
  std::vector<bool> hidden(slashed.size());
  for (const std::string_view secret : secrets_in(slashed)) {
    if (!secret.empty()) std::fill_n(hidden.begin() + (secret.data() - slashed.data()), secret.size(), true);
  }
  return hidden;
}

}  // namespace

bool url_is_secret_key(std::string_view key) {
  return std::ranges::any_of(SECRET_KEYS, [key](std::string_view secret) { return sv_iequals(key, secret); });
}

std::string url_masked(std::string_view url_or_query) {
  const std::vector<bool> hidden = secret_bytes(url_or_query);
  std::string masked;
  for (size_t i = 0; i < url_or_query.size(); ++i) {
    if (!hidden[i]) {
      masked += url_or_query[i];
    } else if (i == 0 || !hidden[i - 1]) {
      masked += MASK;
    }
  }
  return masked;
}

void url_mask_in_place(char* text) {
  const std::vector<bool> hidden = secret_bytes(text);
  for (size_t i = 0; i < hidden.size(); ++i) {
    if (hidden[i]) text[i] = SECRET_FILL;
  }
}
