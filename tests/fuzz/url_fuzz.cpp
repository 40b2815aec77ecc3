// URLs: their parts, queries and masks, and the sessions that they name. The second part is the client configuration.
#include <cstring>

#include "fuzz/outside.h"
#include "libnet/proxy.h"
#include "libpal/string/str_map.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libzbcli/client_conf.h"
#include "libzbcli/session.h"

namespace {

/// Wherever the parser takes this for a secret, no text that is meant for a log may show it.
constexpr std::string_view SECRET = "SECRET";

bool holds_secret(const char* text, const parsed_url& url) {
  if (std::string_view{text}.find(SECRET) != std::string_view{text}.rfind(SECRET)) return false;
  char value[PL_MAX_URL];
  return sv_contains(url.passwd, SECRET) ||
         sv_contains(url_get_query_val(text, "key", "", value, sizeof value), SECRET) ||
         sv_contains(url_get_query_val(text, "proxy_url", "", value, sizeof value), SECRET);
}

void check_masks(const char* text, const parsed_url& url) {
  char out[PL_MAX_URL];
  for (const std::string& shown :
       {url_masked(text), std::string{url_safe_hide_fmt(text, out)}, std::string{url_hide_keys_fmt(text, out)}}) {
    REQUIRE(!sv_contains(shown, SECRET) || !holds_secret(text, url));
  }
}

/// The remote client connects to this printed form of its URL, which must name the same server.
void check_printing(const parsed_url& url) {
  char text[PL_MAX_URL];
  url_info stream = url;
  stream.user = stream.passwd = "";
  stream.path = "/";
  const parsed_url again{url_fmt(&stream, text)};
  if (sv_of(url.protocol) != "zbp" || *text == '\0' || !sv_trim(url.host, "abcdef0123456789.").empty()) return;
  REQUIRE(again.valid && sv_of(again.host) == url.host && again.port == url.port);
}

void check_query(const char* text) {
  const str_map_ptr items{url_get_query_map(text)};
  url_get_query_int(text, "n", 0);
  url_get_query_size(text, "n", 0);

  char url[PL_MAX_URL] = "zbp://host/path?a=1&b=2";
  char value[PL_MAX_URL];
  if (url_set_query_val(url, "a", text) == 0) {
    REQUIRE(sv_of(url_get_query_val(url, "a", "", value, sizeof value)) == text && url_get_query_int(url, "b", 0) == 2);
  }
  if (!sv_store(url, sizeof url, text)) return;
  conf_url_timeouts(url);
  url_del_query(url, "n");
  url_add_path(url, "more");
}

}  // namespace

void fuzz(const std::string& input) {
  const char* const text = input.c_str();
  char out[PL_MAX_URL];
  verr_info err{};
  std::strcpy(g_client_conf, "/client.ini");
  REQUIRE(url_conf_2_real(text, out, &err) == 0 || err.code != VERR_OK);

  const parsed_url url{text};
  check_masks(text, url);
  check_printing(url);
  check_query(text);

  char host[PL_MAX_URL];
  char name[PL_MAX_PATH];
  proxy_info proxy{};
  url_split_host_path(text, host, out, false);
  url_get_file_name(text, name);
  static_cast<void>(conf_proxy_get(text, "", &proxy, &err));
}
