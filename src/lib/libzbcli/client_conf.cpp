/*
 * Finds the client's configuration file, and reads and changes the settings in its "conf" section.
 * Two global paths hold the result of the search, and the routines that read or write settings
 * load the file from g_client_conf anew on each call, so a path has to be chosen first for stored
 * values to count. The choice is also published in environment variables, and the one for the
 * cache directory takes precedence over the file when it is read back. Time-outs have built-in
 * defaults, which apply when the file cannot be loaded.
 */
#include "libzbcli/client_conf.h"

#include "libconf/conf.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/env/environment.h"
#include "libpal/env/executable.h"
#include "libpal/os/file_stat.h"
#include "libpal/os/guarded_name.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/bounded.h"
#include "libpal/string/path.h"
#include "libpal/string/store.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"

constinit char g_client_conf[PL_MAX_PATH] = "";
constinit char g_proxy_file[PL_MAX_PATH] = "";

namespace {

constexpr char CLIENT_FILE[] = "zb_client.ini";
constexpr char GUI_CLIENT_FILE[] = "zbdk-gui-user.ini";
constexpr char PROXY_FILE[] = "zb_proxy.ini";

constexpr char CONF_DIR_VARIABLE[] = "ZB_ENV_CONF_DIR";
constexpr char PROXY_FILE_VARIABLE[] = "ZB_PROXY_FILE";
constexpr char CACHE_VARIABLE[] = "ZB_CACHE";

constexpr char SECTION[] = "conf";
constexpr char CACHE_DIR_KEY[] = "cache_dir";

struct int_default {
  int value;
  const char* key;
};

/// The time-outs, in seconds.
constexpr int_default zb_conf_defaults[] = {{6, "connect_timeout"}, {15, "read_timeout"}, {8, "write_timeout"}};

int read_int(const conf_handle_ptr& conf, const int_default& row) {
  return conf ? conf_get_int(conf.get(), SECTION, row.key, row.value) : row.value;
}

bool is_file(const char* path) { return os_file_exist(path) == 1; }

bool is_cache_dir_key(std::string_view key) { return key == CACHE_DIR_KEY; }

/// Null unless the variable names a directory.
const char* dir_from_environment() {
  const char* const dir = os_getenv(CONF_DIR_VARIABLE);
  // A variable that is unset and one that is empty count the same.
  return sv_of(dir).empty() ? nullptr : dir;
}

// Call it once both global paths are set, since the cache directory is read through g_client_conf.
// With false, an empty cache directory leaves ZB_CACHE untouched; with true, it is stored there as
// well.
void publish_paths(bool also_empty_cache_dir) {
  os_setenv(PROXY_FILE_VARIABLE, g_proxy_file, true);
  char cache_dir[PL_MAX_PATH];
  zb_conf_get_str(CACHE_DIR_KEY, cache_dir, sizeof cache_dir);
  if (also_empty_cache_dir || *cache_dir != '\0') os_setenv(CACHE_VARIABLE, cache_dir, true);
}

}  // namespace

// The first hit wins: a path chosen earlier, the directory named by the environment, the working
// directory, then that of the executable. If none serves, g_client_conf is cleared, because each
// failed try has left its candidate there.
int conf_find_dir() {
  if (*g_client_conf != '\0') return 0;
  if (const char* const named = dir_from_environment(); named != nullptr && conf_try_dir(named) == 0) return 0;

  char dir[PL_MAX_PATH];
  if (os_getcwd(dir, sizeof dir) != nullptr && conf_try_dir(dir) == 0) return 0;
  if (os_exe_get_dir(dir, sizeof dir) == 0 && conf_try_dir(dir) == 0) return 0;
  *g_client_conf = '\0';
  return -1;
}

int conf_try_dir(const char* dir) {
  std::string why;
  // The candidate is built directly in g_client_conf. The descriptor serves only as a test and is
  // closed on return; the settings are loaded by path later.
  const unique_fd believed{os_open_believed(path_build(g_client_conf, dir, CLIENT_FILE), &why)};
  if (!why.empty()) PL_LOG(LOG2_WARN, "%s\n", why.c_str());
  if (!believed) return -1;
  path_build(g_proxy_file, dir, PROXY_FILE);
  publish_paths(false);
  return 0;
}

// The environment's directory takes precedence over `dir`. Unlike conf_try_dir, this settles on a
// path even when no file is there yet, so a later zb_conf_set_str has a place to save to.
int zb_conf_set_path(const char* dir) {
  const char* const named = dir_from_environment();
  if (named != nullptr) PL_LOG(LOG2_DBG, "use env_conf_dir=[%s]\n", named);
  const char* const chosen = named != nullptr ? named : dir;
  PL_LOG(LOG2_VERB, "path=[%s] epath=[%s]\n", dir, chosen);

  const auto place = [chosen](char* path, const char* file) { return path_normalize(path_build(path, chosen, file)); };
  // The first call puts the GUI file's path in place. Only if no such file exists is it
  // overwritten: for /etc/zb the result is /etc/zb/zbdk-gui-user.ini, else /etc/zb/zb_client.ini.
  if (!is_file(place(g_client_conf, GUI_CLIENT_FILE))) place(g_client_conf, CLIENT_FILE);
  place(g_proxy_file, PROXY_FILE);
  publish_paths(true);
  PL_LOG(LOG2_VERB, "conf_client=[%s] conf_proxy=[%s]\n", g_client_conf, g_proxy_file);
  return *g_client_conf != '\0' ? 0 : -1;
}

// Only the keys of the defaults table are known. Without a file connect_timeout gives 6; a key
// outside the table gives 0 and the file is not even loaded.
int zb_conf_get_int(const char* key) {
  for (const int_default& row : zb_conf_defaults) {
    if (sv_of(key) == row.key) return read_int(conf_handle_ptr{conf_load(g_client_conf)}, row);
  }
  return 0;
}

int zb_conf_get_str(const char* key, char* out, size_t size) {
  // Only cache_dir can be overridden by the environment; other keys go straight to the file, and a
  // missing file or key gives an empty text.
  const char* const overriding = is_cache_dir_key(key) ? os_getenv(CACHE_VARIABLE) : nullptr;
  if (overriding != nullptr) return str_store_or_clear(out, size, overriding);

  const conf_handle_ptr conf{conf_load(g_client_conf)};
  const int stored = str_store_or_clear(out, size, conf ? conf_get_str(conf.get(), SECTION, key, "") : "");
  path_normalize(out);
  return stored;
}

int zb_conf_set_int(const char* key, int value) { return zb_conf_set_str(key, str_format("%d", value).c_str()); }

int zb_conf_set_str(const char* key, const char* value) {
  // zb_conf_get_str prefers the variable to the file, so without this step a new cache directory
  // would stay hidden behind the old one.
  if (is_cache_dir_key(key)) os_setenv(CACHE_VARIABLE, value, true);
  const conf_handle_ptr conf{conf_create_load(g_client_conf)};
  if (!conf) {
    PL_LOG(LOG2_ERR, "conf_create_load [%s] fail\n", g_client_conf);
    return -1;
  }
  return conf_set_str(conf.get(), SECTION, key, value) == 0 ? conf_save(conf.get()) : -1;
}

// The file is loaded once for all rows, and without it the URL is offered 6, 15 and 8 seconds. The
// URL is edited in place, and the first failure ends the loop, so time-outs added before it
// remain.
int conf_url_timeouts(char* url) {
  const conf_handle_ptr conf{conf_load(g_client_conf)};
  for (const int_default& row : zb_conf_defaults) {
    if (url_set_query_int(url, row.key, read_int(conf, row), set_not_exist) != 0) return -1;
  }
  return 0;
}
