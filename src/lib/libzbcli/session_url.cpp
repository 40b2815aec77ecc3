#include <algorithm>

#include "libpal/string/search.h"
#include "libpal/string/store.h"
#include "libpal/string/url.h"
#include "libpal/string/url_layout.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libzbcli/session.h"

namespace {

constexpr char LOCAL_URL[] = "loc://";

bool names_default_port(const conf_client& client) {
  const std::string_view port = client.port;
  return port.empty() || (client.use_ssl == 0 && port == "ZBP_DEF_PORT") ||
         (client.use_ssl == 1 && port == "ZBPS_DEF_PORT");
}

/// What stands before the '@'. A password without a user is left out.
std::string credentials(const conf_client& client) {
  return *client.user != '\0' && *client.pwd != '\0' ? sv_join({client.user, client.pwd}, ":") : client.user;
}

std::string remote_address(const conf_client& client) {
  std::string url = client.use_ssl != 0 ? "zbps://" : "zbp://";
  if (*client.user != '\0') url += credentials(client) + '@';

  std::string host = client.ip;
  std::ranges::replace(host, '_', ':');
  url += sv_contains(host, ':') ? '[' + host + ']' : host;
  return names_default_port(client) ? url : url + ':' + client.port;
}

int build_remote_url(const conf_client& client, char* out, size_t size) {
  char url[PL_MAX_URL];
  str_stored(url, sizeof url, remote_address(client));
  if (*client.proxy != '\0' && url_set_query_val(url, "proxy", client.proxy) != 0) return -1;
  return str_store_or_clear(out, size, url);
}

/// With a password like "22/x" or "a@b/c", a piece of the credentials would be read as the host, and the rest sent
/// there.
bool loses_its_host(const conf_client& client, std::string_view url) {
  return *client.user != '\0' && url_take_scheme(url) && url_user_end(url) != credentials(client).size();
}

int too_long(char* out, verr_info* err) {
  *out = '\0';
  VERR_SET_CODE(err, VERR_NAME_TOO_LONG);
  return -1;
}

}  // namespace

int conf_client_build_url(const conf_client* client, char* out, size_t size) {
  switch (client->prot) {
    case CONF_PROT_ZBP: return build_remote_url(*client, out, size);
    case CONF_PROT_NET: return str_store_or_clear(out, size, std::string{"net://"} + client->name);
    case CONF_PROT_LOC: return str_store_or_clear(out, size, LOCAL_URL);
  }
  return -1;
}

int conf_client_url(const char* name, char* out, verr_info* err) {
  conf_client client{};
  if (conf_client_get_info(name, &client, err) != 0) return -1;
  if (conf_client_build_url(&client, out, PL_MAX_URL) != 0) return too_long(out, err);
  if (!loses_its_host(client, out)) return 0;

  *out = '\0';
  VERR_SET(err, VERR_FAILURE, "The user or password of '%s' cannot be written in a URL", name);
  return -1;
}

int conf_session_url(const char* name, char* out, verr_info* err) {
  *out = '\0';
  return sv_of(name).empty() ? 0 : conf_client_url(name, out, err);
}

int url_conf_2_real(const char* text, char* out, verr_info* err) {
  const std::string target = url_cleaned(text);
  std::string_view rest = target;
  if (!sv_consume(rest, URL_SESSION_MARK)) {
    return str_store_or_clear(out, PL_MAX_URL, target) == 0 ? 0 : too_long(out, err);
  }

  const std::string name{sv_take_until(rest, "/?")};
  const std::string path{sv_take_until(rest, "?")};
  if (conf_session_url(name.c_str(), out, err) != 0) return -1;
  if (str_istarts_with(out, LOCAL_URL)) *out = '\0';

  if (url_add_path(out, path.c_str()) != 0) return too_long(out, err);
  if (sv_consume(rest, "?") && url_add_query(out, std::string{rest}.c_str()) != 0) return too_long(out, err);
  url_clean(out);
  return 0;
}

int url_conf_2_real_inplace(char* text, verr_info* err) {
  char url[PL_MAX_URL];
  return url_conf_2_real(text, url, err) == 0 ? str_store_or_keep(text, PL_MAX_URL, url) : -1;
}
