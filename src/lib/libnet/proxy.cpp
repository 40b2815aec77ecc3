#include "libnet/proxy.h"

#include "libconf/conf.h"
#include "libpal/basic/log.h"
#include "libpal/env/environment.h"
#include "libpal/string/bounded.h"
#include "libpal/string/hex.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "libzbcli/client_conf.h"

namespace {

constexpr size_t PASSWORD_HEX_SIZE = 256;

constexpr struct {
  int id;
  const char* name;
} PROTOCOLS[] = {{PROXY_HTTP, "http"}, {PROXY_SOCKS4, "socks4"}, {PROXY_SOCKS5, "socks5"}};

const char* protocol_name(int id) {
  for (const auto& protocol : PROTOCOLS) {
    if (protocol.id == id) return protocol.name;
  }
  return "unkown";
}

bool is_empty(const char* text) { return sv_of(text).empty(); }

/// Answers false, with `err` filled, when the text does not fit.
template <size_t Size>
bool store_field(char (&field)[Size], const char* text, const char* what, verr_info* err) {
  if (sv_store(field, Size, text)) return true;
  VERR_SET(err, VERR_BAD_ARGUMENT, "proxy %s is too long", what);
  return false;
}

int check_address(const proxy_info& proxy, verr_info* err) {
  if (!is_empty(proxy.host) && proxy.port != 0) return 0;
  VERR_SET(err, VERR_BAD_ARGUMENT, "proxy %s is empty", is_empty(proxy.host) ? "ip" : "port");
  return -1;
}

/// `origin` says where the text came from.
int take_url(const char* text, const char* origin, proxy_info& out, verr_info* err) {
  const parsed_url url{text};
  if (!url.valid) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "%s url [%s] invalid", origin, url_masked(text).c_str());
    return -1;
  }
  out.protocol = conf_proxy_2_id(url.protocol, err);
  out.port = url.port;
  if (out.protocol < 0 || !store_field(out.host, url.host, "ip", err) ||
      !store_field(out.user, url.user, "user", err) || !store_field(out.password, url.passwd, "pwd", err)) {
    return -1;
  }
  return check_address(out, err);
}

void format_url(const proxy_info& proxy, const char* password, char* url) {
  const char* const scheme = protocol_name(proxy.protocol);
  if (is_empty(proxy.user) || is_empty(proxy.password)) {
    str_sprintf_s(url, PL_MAX_URL, "%s://%s:%d", scheme, proxy.host, proxy.port);
  } else {
    str_sprintf_s(url, PL_MAX_URL, "%s://%s:%s@%s:%d", scheme, proxy.user, password, proxy.host, proxy.port);
  }
}

int take_named(const char* name, proxy_info& out, verr_info* err) {
  const char* const file = os_getenv("ZB_PROXY_FILE");
  if (file == nullptr) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "%s", "%ZB_ENV_PROXY_FILE% Is NULL");
    return -1;
  }
  char url[PL_MAX_URL];
  if (conf_proxy_load(file, name, &out, url, err) != 0) return -1;

  // A stored password may hold any character, so it cannot be told from the rest of the URL afterwards.
  format_url(out, "***", url);
  PL_LOG(LOG2_DBG, "use proxy=%s [%s]\n", name, url);
  return check_address(out, err);
}

}  // namespace

int conf_proxy_2_id(const char* name, verr_info* err) {
  for (const auto& protocol : PROTOCOLS) {
    if (sv_of(name) == protocol.name) return protocol.id;
  }
  VERR_SET(err, VERR_BAD_ARGUMENT, "proxy protocol [%s] Unsupported\n", name);
  return -1;
}

int conf_proxy_get(const char* url, const char* name, proxy_info* out, verr_info* err) {
  if (!is_empty(url)) return take_url(url, "proxy", *out, err);
  if (!is_empty(name)) return take_named(name, *out, err);

  const char* const from_environment = os_getenv("http_proxy");
  if (is_empty(from_environment)) return 1;
  PL_LOG(LOG2_DBG, "use http_proxy=%s\n", url_masked(from_environment).c_str());
  return take_url(from_environment, "env", *out, err);
}

int conf_proxy_load(const char* file, const char* name, proxy_info* out, char* url, verr_info* err) {
  const conf_handle_ptr conf{conf_load(file)};
  if (!conf) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "conf_load [%s] failed", file);
    return -1;
  }
  if (!conf_has_section(conf.get(), name)) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "proxy name [%s] does not exist", url_masked(name).c_str());
    return -1;
  }

  const auto value = [&](const char* key) { return conf_get_str(conf.get(), name, key, ""); };
  sv_store_cut(out->protocol_text, sizeof out->protocol_text, value("proto"));
  out->protocol = conf_proxy_2_id(out->protocol_text, err);
  out->port = conf_get_int(conf.get(), name, "port", 0);
  if (out->protocol < 0 || !store_field(out->host, value("ip"), "ip", err) ||
      !store_field(out->user, value("user"), "user", err)) {
    return -1;
  }
  if (sv_of(value("pwd")).size() >= PASSWORD_HEX_SIZE ||
      str_hex2bin(value("pwd"), true, out->password, sizeof out->password) < 0) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "proxy pwd [%s] invalid", "***");
    return -1;
  }
  format_url(*out, out->password, url);
  return 0;
}

int conf_proxy_save(const char* file, const char* name, const proxy_info* info) {
  const conf_handle_ptr conf{conf_create_load(file)};
  if (!conf) {
    PL_LOG(LOG2_ERR, "conf_create_load %s failed\n", file);
    return -1;
  }
  char password[PASSWORD_HEX_SIZE];
  if (str_bin2hex(info->password, STR_HEX_WHOLE_TEXT, password, sizeof password) < 0) {
    PL_LOG(LOG2_ERR, "encode data failed\n");
    return -1;
  }
  const auto set = [&](const char* key, const char* text) { return conf_set_str(conf.get(), name, key, text) == 0; };
  const bool all_set = set("proto", protocol_name(info->protocol)) && set("ip", info->host) &&
                       conf_set_int(conf.get(), name, "port", info->port) == 0 && set("user", info->user) &&
                       set("pwd", password);
  return all_set ? conf_save(conf.get()) : -1;
}

str_vector* conf_proxy_list() {
  const conf_handle_ptr conf{conf_load(g_proxy_file)};
  return conf ? conf_list_sections(conf.get()) : nullptr;
}

void conf_proxy_name_at(size_t index, char* name) {
  name[0] = '\0';
  if (index == 0) return;
  const str_vector_ptr names{conf_proxy_list()};
  if (names && index <= names->count) str_safecopy(name, PROXY_NAME_SIZE, names->items[index - 1]);
}

int conf_proxy_url(const char* name, char* url) {
  proxy_info unused{};
  return conf_proxy_load(g_proxy_file, name, &unused, url, nullptr);
}

int conf_proxy_url_at(size_t index, char* name, char* url) {
  conf_proxy_name_at(index, name);
  return is_empty(name) || url == nullptr ? 0 : conf_proxy_url(name, url);
}

int conf_proxy_rename_save(const char* old_name, const char* new_name, const proxy_info* info) {
  if (!is_empty(old_name) && sv_of(old_name) != new_name) {
    // Without an old entry there is nothing to rename, and the new one is saved all the same.
    const conf_handle_ptr conf{conf_load(g_proxy_file)};
    if (conf && conf_has_section(conf.get(), old_name) &&
        (conf_rename_section(conf.get(), old_name, new_name) != 0 || conf_save(conf.get()) != 0)) {
      return -1;
    }
  }
  return conf_proxy_save(g_proxy_file, new_name, info);
}
