#include <cstdio>

#include "libpal/basic/assert.h"
#include "libpal/string/bounded.h"
#include "libpal/string/names.h"
#include "libpal/string/store.h"
#include "libpal/string/url.h"
#include "libpal/string/url_layout.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"

namespace {

/// `part` between its marks, or nothing when it is absent.
std::string marked(std::string_view before, const char* part, std::string_view after = "") {
  return sv_of(part).empty() ? std::string{} : std::string{before}.append(part).append(after);
}

std::string user_text(const url_info& url) { return marked("", url.user, marked(":", url.passwd) + '@'); }

std::string address_text(const url_info& url) {
  const std::string host{sv_of(url.host)};
  return (str_is_ipv6(host.c_str()) ? '[' + host + ']' : host) + (url.port != 0 ? str_format(":%d", url.port) : "");
}

/// The scheme as people write it.
std::string short_scheme_text(const url_info& url) {
  const std::string_view scheme = url.protocol;
  if (scheme == "file") return "";
  return scheme == "name" ? std::string{URL_SESSION_MARK} : std::string{scheme}.append(URL_SCHEME_MARK);
}

std::string path_and_masked_query(const url_info& url) { return url.path + url_masked(marked("?", url.query)); }

std::string with_placeholders(const url_info& url) {
  std::string text = short_scheme_text(url);
  if (*url.user != '\0') text += *url.passwd != '\0' ? "user:pwd@" : "user@";
  if (*url.host != '\0') text += "host";
  if (url.port != 0) text += ":port";
  return text + path_and_masked_query(url) + (*url.hash != '\0' ? "#hash" : "");
}

std::string without_password(const url_info& url) {
  // A query reader finds keys past the '#' too, so the hash is masked like the query.
  return short_scheme_text(url) + marked("", url.user, "@") + address_text(url) + path_and_masked_query(url) +
         url_masked(marked("#", url.hash));
}

char* print_hidden(const char* text, char* out, std::string (*print)(const url_info&)) {
  PL_ASSERT(out != nullptr, "out!=NULL");
  if (text == nullptr) return str_stored(out, PL_MAX_URL, "");
  const parsed_url url{text};
  return str_stored(out, PL_MAX_URL, url.valid ? print(url) : "url parser error");
}

}  // namespace

char* url_fmt(const url_info* info, char* out) {
  std::string text = std::string{info->protocol}.append(URL_SCHEME_MARK);
  if (sv_of(info->protocol) == "file") return str_stored(out, PL_MAX_URL, text.append(sv_of(info->path)));

  text += user_text(*info) + address_text(*info);
  text += marked("", info->path) + marked("?", info->query) + marked("#", info->hash);
  return str_stored(out, PL_MAX_URL, text);
}

void url_info_dump(const url_info* info) {
  const auto print = [](const char* name, const char* part) {
    if (!sv_of(part).empty()) std::printf("%s=%s\n", name, part);
  };
  print("protocol", info->protocol);
  print("user", info->user);
  print("passwd", info->passwd);
  print("host", info->host);
  if (info->port != 0) std::printf("port=%d\n", info->port);
  print("path", info->path);
  print("query", info->query);
  print("hash", info->hash);
}

char* url_safe_hide_fmt(const char* text, char* out) { return print_hidden(text, out, with_placeholders); }

char* url_hide_keys_fmt(const char* text, char* out) {
  print_hidden(text, out, without_password);
  for (const char* const key : {"alg", "key"}) url_set_query_mode(out, key, "_", set_exist);
  return out;
}
