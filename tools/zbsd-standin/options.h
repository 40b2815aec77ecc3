// The stand-in's command line.
#pragma once

#include <cstdint>
#include <optional>

#include "libzbsd/protocol.h"

struct standin_options {
  const char* root = nullptr;
  uint16_t port = 0;
  const char* user = nullptr;
  const char* password = nullptr;
  const char* tls_cert = nullptr;
  const char* tls_key = nullptr;
  const char* version = ZBSD_SINCE_LOG_PATH;
  bool key_login = false;
  bool windows = false;
  bool read_only = false;
  int max_failures = 5;

  /// Whether the announced version has the feature that came with `since`.
  bool has(const char* since) const;
};

/// Prints the usage, and answers nothing, when the command line is wrong or incomplete.
std::optional<standin_options> standin_parse_options(int argc, char** argv);
