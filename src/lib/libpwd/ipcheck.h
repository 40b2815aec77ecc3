// Refuses an address for a while after too many failed logins, and keeps an audit file of all logins.
// Between ipcheck_init and ipcheck_exit any thread may call the rest.
#pragma once

#include <cstddef>

inline constexpr size_t LIBPWD_MESSAGE_SIZE = 4096;
/// A reason for a refusal, meant for the user.
using libpwd_message = char[LIBPWD_MESSAGE_SIZE];

/// The numbers travel as the errno of a login's reply.
enum libpwd_verdict : int { LIBPWD_ACCEPTED = 0, LIBPWD_REFUSED = 1, LIBPWD_LOCKED_OUT = 2 };

struct ipcheck_options {
  const char* audit_path;  ///< Null or empty for no audit file.
  int audit_max_size;
  int zbsd_login_fail_count;  ///< The failures that lock an address; 0 never locks.
  int lock_minutes;           ///< 0 means 60.
  size_t max_addresses;       ///< 0 means 10000.
};

int ipcheck_init(const ipcheck_options* options);
void ipcheck_exit();

/// Only an address that has been checked has its failures counted.
libpwd_verdict ipcheck_check(const char* address, libpwd_message& message);
int ipcheck_login_ok(const char* address, const char* user);
int ipcheck_login_failed(const char* address, const char* user);
