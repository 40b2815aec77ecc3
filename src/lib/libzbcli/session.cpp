#include "libzbcli/session.h"

#include <array>
#include <span>
#include <utility>

#include "libconf/conf.h"
#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libzbcli/client_conf.h"

namespace {

constexpr std::string_view SECTION_PREFIX = "session/";

template <typename Char>
struct text_field {
  const char* key;
  std::span<Char> text;
  const char* fallback;
};

/// The texts of a remote session, in the order in which they are written. `Client` may be const.
template <typename Client>
auto text_fields(Client& client) {
  using field = text_field<std::remove_reference_t<decltype(client.ip[0])>>;
  return std::to_array<field>({
      {"ip", client.ip, ""},
      {"port", client.port, ""},
      {"user", client.user, ""},
      {"pwd", client.pwd, ""},
      {"bs", client.bs, "2M"},
      {"fmod", client.fmod, "644"},
      {"dmod", client.dmod, "755"},
      {"proxy", client.proxy, ""},
  });
}

std::string section_of(const char* name) { return std::string{SECTION_PREFIX} + name; }

conf_handle_ptr logged_load(bool create) {
  conf_handle_ptr conf{conf_load_imp(g_client_conf, create)};
  if (!conf) PL_LOG(LOG2_ERR, "conf_load %s failed\n", g_client_conf);
  return conf;
}

int read_remote(const conf_handle* conf, const char* section, conf_client* client, verr_info* err) {
  client->prot = CONF_PROT_ZBP;
  if (!conf_has_key(conf, section, "ip")) {
    VERR_SET(err, VERR_FAILURE, "Failed to get ip");
    return -1;
  }
  // Cutting 256 to eight bits would turn TLS off.
  const int use_ssl = conf_get_int(conf, section, "use_ssl", 0);
  client->use_ssl = std::in_range<uint8_t>(use_ssl) ? use_ssl : 1;
  for (const auto& [key, text, fallback] : text_fields(*client)) {
    sv_store_cut(text.data(), text.size(), conf_get_str(conf, section, key, fallback));
  }
  return 0;
}

int read_session(const conf_handle* conf, const char* name, conf_client* client, verr_info* err) {
  sv_store_cut(client->name, sizeof client->name, name);
  const std::string section = section_of(name);
  const char* const value = conf_get_str(conf, section.c_str(), "prot", nullptr);
  if (value == nullptr) {
    VERR_SET(err, VERR_FAILURE, "'%s' does not exist", name);
    return -1;
  }

  const std::string_view prot = value;
  if (prot == "zbp") return read_remote(conf, section.c_str(), client, err);
  if (prot != "net" && prot != "loc") {
    VERR_SET(err, VERR_FAILURE, "Unsupported protocol [%s]", value);
    return -1;
  }
  client->prot = prot == "net" ? CONF_PROT_NET : CONF_PROT_LOC;
  return 0;
}

int write_session(conf_handle* conf, const char* section, const conf_client& client) {
  if (client.prot == CONF_PROT_NET) return conf_set_str(conf, section, "prot", "net");
  if (client.prot != CONF_PROT_ZBP) {
    PL_LOG(LOG2_ERR, "cc->prot=%d error\n", client.prot);
    return 0;
  }

  if (conf_set_str(conf, section, "prot", "zbp") != 0) return -1;
  if (conf_set_int(conf, section, "use_ssl", client.use_ssl) != 0) return -1;
  for (const text_field<const char>& field : text_fields(client)) {
    if (conf_set_str(conf, section, field.key, field.text.data()) != 0) return -1;
  }
  return 0;
}

int add_standard_sessions(conf_handle* conf) {
  if (conf_set_str(conf, "session/localhost", "prot", "loc") != 0) return -1;
  return conf_set_str(conf, "session/network", "prot", "net") == 0 ? conf_save(conf) : -1;
}

}  // namespace

int conf_client_get_info(const char* name, conf_client* client, verr_info* err) {
  if (const conf_handle_ptr conf{conf_load(g_client_conf)}) return read_session(conf.get(), name, client, err);
  VERR_SET(err, VERR_FAILURE, "conf_load [%s] failed", g_client_conf);
  return -1;
}

int conf_client_set_info(const char* /*unused*/, const conf_client* client) {
  const conf_handle_ptr conf = logged_load(true);
  return conf && write_session(conf.get(), section_of(client->name).c_str(), *client) == 0 ? conf_save(conf.get()) : -1;
}

int conf_client_is_exist(const char* name) {
  const conf_handle_ptr conf = logged_load(false);
  if (!conf) return -1;
  return conf_has_section(conf.get(), section_of(name).c_str()) ? 1 : 0;
}

int conf_client_del(const char* name) {
  const conf_handle_ptr conf = logged_load(false);
  return conf && conf_del_section(conf.get(), section_of(name).c_str()) == 0 ? conf_save(conf.get()) : -1;
}

int conf_client_copy_move(const char* old_name, const char* new_name) {
  const conf_handle_ptr conf = logged_load(false);
  if (!conf || conf_rename_section(conf.get(), section_of(old_name).c_str(), section_of(new_name).c_str()) != 0) {
    return -1;
  }
  return conf_save(conf.get());
}

int conf_walk_item(conf_walk_proc proc, void* user) {
  const conf_handle_ptr conf = logged_load(true);
  if (!conf) return -1;
  // A file that cannot be saved still has its sessions listed.
  const int added = add_standard_sessions(conf.get());
  const str_vector_ptr sections{conf_list_sections_match(conf.get(), section_of("*").c_str())};
  if (!sections) return -1;

  for (const char* section : *sections) {
    const char* const name = section + SECTION_PREFIX.size();
    if (sv_of(name) == "network" || sv_of(name) == "_Quick_Connection") continue;
    conf_client client{};
    if (read_session(conf.get(), name, &client, nullptr) == 0) proc(user, name, client.prot);
  }
  return added;
}
