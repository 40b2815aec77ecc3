// The client configuration's choice of files, which the whole process shares.
#pragma once

#include <string>

#include "libpal/string/bounded.h"
#include "libzbcli/client_conf.h"
#include "support/scoped.h"

/// No client configuration is chosen while this lives, so that the next choice is made afresh. Then what was chosen
/// comes back, with the environment that choosing sets and the library's state.
class unchosen_client_conf {
 public:
  unchosen_client_conf() {
    *g_client_conf = '\0';
    *g_proxy_file = '\0';
  }
  unchosen_client_conf(const unchosen_client_conf&) = delete;
  unchosen_client_conf& operator=(const unchosen_client_conf&) = delete;
  ~unchosen_client_conf() {
    str_safecopy(g_client_conf, sizeof g_client_conf, conf_.c_str());
    str_safecopy(g_proxy_file, sizeof g_proxy_file, proxy_.c_str());
  }

 private:
  const library_up library_;
  const saved_environment environment_;
  const std::string conf_ = g_client_conf;
  const std::string proxy_ = g_proxy_file;
};
