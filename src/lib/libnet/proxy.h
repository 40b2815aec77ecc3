// Which proxy a connection takes, and the file of named proxies. Every error record here may be null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/verr.h"

struct str_vector;

inline constexpr int PROXY_NONE = 0;
inline constexpr int PROXY_HTTP = 1;
inline constexpr int PROXY_SOCKS4 = 2;
inline constexpr int PROXY_SOCKS5 = 3;

inline constexpr size_t PROXY_NAME_SIZE = 256;

struct proxy_info {
  int protocol;
  char protocol_text[32];  ///< Filled only from the proxy file.
  char host[1024];
  int port;
  char user[4096];
  char password[4096];
};

/// Takes the first that is not empty of `url`, the entry `name` of the file that ZB_PROXY_FILE names, and the variable
/// http_proxy. Answers 0, 1 when there is none (`out` is untouched), or -1.
[[nodiscard]] int conf_proxy_get(const char* url, const char* name, proxy_info* out, verr_info* err);
/// The protocol of "http", "socks4" or "socks5"; else -1.
int conf_proxy_2_id(const char* name, verr_info* err);

/// `url` holds PL_MAX_URL bytes, and receives the entry as a URL, password included. Answers 0 or -1.
int conf_proxy_load(const char* file, const char* name, proxy_info* out, char* url, verr_info* err);
/// Creates the file when it is missing. A password holds at most 127 bytes. Answers 0 or -1.
int conf_proxy_save(const char* file, const char* name, const proxy_info* info);

// The rest works on the proxy file of the client configuration. An index counts from 1, and a name buffer holds
// PROXY_NAME_SIZE bytes.

/// The names, which the caller frees; null when the file cannot be loaded.
[[nodiscard]] str_vector* conf_proxy_list();
/// Leaves `name` empty when there is no such entry.
void conf_proxy_name_at(size_t index, char* name);
int conf_proxy_url(const char* name, char* url);
/// Answers 0, with an empty name, also when there is no such entry. `url` may be null.
int conf_proxy_url_at(size_t index, char* name, char* url);
int conf_proxy_rename_save(const char* old_name, const char* new_name, const proxy_info* info);
