// Where the client configuration lives, and the defaults of its "conf" section. Main thread only.
#pragma once

#include <cstddef>

#include "libpal/basic/limits.h"

/// The paths of the client configuration and of the proxy file; empty until a directory has been accepted.
extern char g_client_conf[PL_MAX_PATH];
extern char g_proxy_file[PL_MAX_PATH];

/// Takes the first of $ZB_ENV_CONF_DIR, the working directory and the executable's directory that holds the client
/// configuration, unless one has been taken already. Answers 0, or -1 when there is none.
int conf_find_dir();
/// Accepts `dir` when it holds the client configuration, and sets $ZB_PROXY_FILE and $ZB_CACHE. Answers 0, or -1.
/// A configuration that another user could have written is passed over with a warning that says why.
int conf_try_dir(const char* dir);
/// Accepts `dir` whatever it holds; $ZB_ENV_CONF_DIR wins over it. Answers 0, or -1 when the path is too long.
int zb_conf_set_path(const char* dir);

/// A missing file or key gives the key's default; an unknown key gives 0.
int zb_conf_get_int(const char* key);
/// The value, normalised as a path; empty when it is absent. Answers 0, or -1 when it does not fit.
int zb_conf_get_str(const char* key, char* out, size_t size);
/// Each saves the file, and answers 0 or -1.
int zb_conf_set_int(const char* key, int value);
int zb_conf_set_str(const char* key, const char* value);

/// Adds the time-outs that a URL of PL_MAX_URL bytes does not name itself. Answers 0, or -1 when they do not fit.
int conf_url_timeouts(char* url);
