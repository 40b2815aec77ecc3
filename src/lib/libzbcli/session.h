// The named sessions of the client configuration, and the URLs that they stand for. Main thread only.
// Each routine answers 0 or -1, unless said. A URL buffer without a size has PL_MAX_URL bytes. `err` may be null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/verr.h"

enum conf_protocol : int32_t {
  CONF_PROT_LOC = 2,
  CONF_PROT_NET = 3,
  CONF_PROT_ZBP = 4,
};

struct conf_client {
  conf_protocol prot;
  char name[256];
  uint8_t use_ssl;
  char ip[256];   ///< With '_' for the ':' of an IPv6 address.
  char port[32];  ///< Empty, "ZBP_DEF_PORT" or "ZBPS_DEF_PORT" for the default.
  char user[256];
  char pwd[256];
  char bs[8];
  char fmod[4];
  char dmod[4];
  char proxy[256];  ///< A name in the proxy file.
};

/// Fills a record that the caller has zeroed.
int conf_client_get_info(const char* name, conf_client* client, verr_info* err);
int conf_client_set_info(const char* unused, const conf_client* client);
/// Answers 1 or 0, or -1 when the file does not load.
int conf_client_is_exist(const char* name);
int conf_client_del(const char* name);
/// Renames a session.
int conf_client_copy_move(const char* old_name, const char* new_name);

using conf_walk_proc = void (*)(void* user, const char* name, conf_protocol prot);
/// Adds the sessions "localhost" and "network" to the file, and calls `proc` for each session that a user may pick.
int conf_walk_item(conf_walk_proc proc, void* user);

int conf_client_build_url(const conf_client* client, char* out, size_t size);
int conf_client_url(const char* name, char* out, verr_info* err);
/// A null or empty name gives an empty URL.
int conf_session_url(const char* name, char* out, verr_info* err);

/// Turns "///session/path?query" into the URL that it stands for. Any other text is only cleaned.
int url_conf_2_real(const char* text, char* out, verr_info* err);
int url_conf_2_real_inplace(char* text, verr_info* err);
