#include "libpal/string/url.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "libpal/string/bounded.h"
#include "libpal/string/number.h"
#include "libpal/string/path.h"
#include "libpal/string/search.h"
#include "libpal/string/store.h"
#include "libpal/string/url_layout.h"
#include "libpal/string/view.h"

namespace {

constexpr std::string_view HOST_ENDS = " \t\n\v\f\r&/:?";
constexpr uint16_t HTTP_PORT = 80;
constexpr uint16_t HTTPS_PORT = 443;

constexpr struct {
  std::string_view scheme;
  url_type type;
} SCHEME_TYPES[] = {
    {"file", URL_TYPE_FILE}, {"http", URL_TYPE_HTTP}, {"https", URL_TYPE_HTTP}, {"zbp", URL_TYPE_ZBP},
    {"zbps", URL_TYPE_ZBP},  {"ftp", URL_TYPE_FTP},   {"ftps", URL_TYPE_FTP},   {"dev", URL_TYPE_DEV},
    {"net", URL_TYPE_NET},   {"name", URL_TYPE_NAME},
};

/// The texts of a url_info, in the order in which they are stored.
struct url_parts {
  std::string_view protocol, user, passwd, host, path, query, hash;
  uint16_t port = 0;
};

void take_user(std::string_view& rest, url_parts& parts) {
  const size_t at = url_user_end(rest);
  if (at == std::string_view::npos) return;
  const sv_halves credentials = sv_cut(rest.substr(0, at), ':');
  parts.user = credentials.before;
  parts.passwd = credentials.after;
  rest.remove_prefix(at + 1);
}

std::string_view take_host(std::string_view& rest) {
  if (!sv_consume(rest, "[")) return sv_take_until(rest, HOST_ENDS);
  const sv_halves cut = sv_cut(rest, ']');
  rest = cut.after;
  return cut.before;
}

std::optional<uint16_t> take_port(std::string_view& rest) {
  if (!sv_consume(rest, ":")) return 0;
  const std::string_view digits = rest.substr(0, rest.find_first_not_of("0123456789"));
  rest.remove_prefix(digits.size());
  // A ':' without digits is only warned about, as any empty number is.
  return digits.empty() ? str_ato16u("") : sv_to_int<uint16_t>(digits);
}

void take_path_and_query(std::string_view rest, url_parts& parts) {
  rest = sv_trim_left(rest);
  parts.path = sv_take_until(rest, "?#");
  if (parts.path.empty()) parts.path = "/";

  const sv_halves tail = sv_cut(sv_trim_left(sv_cut(rest, '?').after, "? \t\n\v\f\r"), '#');
  parts.query = tail.before;
  parts.hash = tail.after;
}

std::optional<url_parts> split(std::string_view rest) {
  const std::optional<std::string_view> scheme = url_take_scheme(rest);
  if (!scheme) {
    const sv_halves cut = sv_cut(rest, '?');
    return url_parts{.protocol = "file", .path = cut.before, .query = cut.after};
  }

  url_parts parts{.protocol = *scheme};
  take_user(rest, parts);
  parts.host = take_host(rest);
  const std::optional<uint16_t> port = take_port(rest);
  if (!port) return std::nullopt;
  parts.port = *port;
  take_path_and_query(rest, parts);
  return parts;
}

/// Fails when the parts and their NULs do not fit the storage.
std::optional<url_info> stored(const url_parts& parts, char* storage) {
  size_t used = 0;
  bool fits = true;
  const auto store = [&](std::string_view part) -> const char* {
    if (part.empty()) return "";
    fits = fits && sv_store(storage + used, PL_MAX_URL - used, part);
    return fits ? storage + std::exchange(used, used + part.size() + 1) : "";
  };
  const url_info info{
      .protocol = store(parts.protocol),
      .user = store(parts.user),
      .passwd = store(parts.passwd),
      .host = store(parts.host),
      .port = parts.port,
      .path = store(parts.path),
      .query = store(parts.query),
      .hash = store(parts.hash),
      .storage = storage,
  };
  return fits ? std::optional{info} : std::nullopt;
}

int get_part(const char* text, const char* url_info::*part, char* out) {
  const parsed_url url{text};
  return str_store_or_clear(out, PL_MAX_PATH, url.*part) == 0 && *out != '\0' ? 0 : -1;
}

}  // namespace

int url_parser(url_info* info, char* storage, const char* text) {
  info->storage = storage;
  return url_parser_imp(info, text);
}

int url_parser_imp(url_info* info, const char* text) {
  const bool readable = text != nullptr && str_check_room(PL_MAX_URL, text);
  const std::string cleaned = url_cleaned(readable ? text : "");
  const std::optional<url_parts> parts = readable ? split(cleaned) : std::nullopt;

  char* const storage = info->storage;
  std::fill_n(storage, PL_MAX_URL, '\0');
  const std::optional<url_info> parsed = parts ? stored(*parts, storage) : std::nullopt;
  *info = parsed.value_or(url_info{"", "", "", "", 0, "", "", "", storage});
  return parsed ? 0 : -1;
}

char* url_clean(char* text) { return str_shrink_to(text, url_cleaned(text)); }

char* url_clean2(char* text) { return url_clean(text); }

int url_get_protocol(const char* text, char* out) { return get_part(text, &url_info::protocol, out); }

int url_get_host(const char* text, char* out) { return get_part(text, &url_info::host, out); }

int url_get_path(const char* text, char* out) { return get_part(text, &url_info::path, out); }

char* url_get_scheme_prefix(const char* text, char* out) {
  const parsed_url url{text};
  str_sprintf_s(out, PL_MAX_PATH, "%s://...", url.valid ? url.protocol : "file");
  return out;
}

const char* url_get_file_name(const char* text, char* out) {
  url_get_path(text, out);
  return path_basename(out);
}

url_type url_get_type(const char* text) {
  const parsed_url url{text};
  for (const auto& [scheme, type] : SCHEME_TYPES) {
    if (sv_iequals(url.protocol, scheme)) return type;
  }
  return URL_TYPE_UNKNOWN;
}

uint16_t url_get_port(const url_info* info) {
  if (info->port != 0) return info->port;
  if (sv_iequals(info->protocol, "http")) return HTTP_PORT;
  return sv_iequals(info->protocol, "https") ? HTTPS_PORT : 0;
}

bool url_is_tcp(const url_info* info) {
  return str_in_sep_list(info->protocol, "tcp|tcps|http|https|zbp|zbps", '|') == 0;
}

bool url_is_ssl(const url_info* info) { return str_in_sep_list(info->protocol, "tcps|https|zbps", '|') == 0; }

bool url_is_vol_idx(const char* text) { return ascii_is_digit(text[0]) && text[1] == ':'; }

bool url_is_absolute(const char* text) {
  const std::string cleaned = url_cleaned(text);
  return !url_is_plain_path(text) || cleaned.starts_with('/') || (cleaned.size() > 1 && cleaned[1] == ':');
}

bool url_is_plain_path(const char* text) {
  return !sv_contains(sv_cut(url_cleaned(text), '?').before, URL_SCHEME_MARK);
}

int url_split_host_path(const char* text, char* host, char* path, bool keep_sep) {
  const std::string cleaned = url_cleaned(text);
  std::string_view rest = cleaned;
  std::string_view name;
  if (sv_consume(rest, URL_SESSION_MARK)) {
    name = sv_take_until(rest, "/");
    if (!keep_sep) rest = rest.empty() ? "/" : rest.substr(1);
  }
  const int host_stored = str_store_or_clear(host, PL_MAX_URL, name);
  return str_store_or_clear(path, PL_MAX_URL, rest) == 0 ? host_stored : -1;
}

char* url_mem_name_fmt(char* out, const void* block, size_t size) {
  str_sprintf_s(out, PL_MAX_URL, "mem://%p_%zu", block, size);
  return out;
}

int url_mem_name_parse(const char* text, void** block, size_t* size) {
  return std::sscanf(text, "mem://%p_%zu", block, size) == 2 ? 0 : -1;
}
