// A server's side of the login: its one account, and the checks against it.
// The account is set before the service starts; after that any thread may check.
#pragma once

#include <cstddef>

#include "libpwd/ipcheck.h"

struct libpwd_options {
  const char* user;
  const char* password;
  ipcheck_options lockout;
};

/// Answers 0, 1 when it has been started already, or -1 when a text is too long.
int libpwd_init(const libpwd_options* options);
/// Wipes the account from memory.
int libpwd_exit();

/// Answers -1, with the account as it was, for a text with a character that a URL could not carry.
int libpwd_set_user_pwd(const char* user, const char* password, libpwd_message& message);

/// `password` may also be its digest text. The probe of a client is refused without being counted.
libpwd_verdict libpwd_check_user_pwd(const char* address, const char* user, const char* password,
                                     libpwd_message& message);

/// The two steps of the key login: a new certificate with the key that it calls for, and the check of the client's key.
/// Neither asks the lock-out. Buffers below LIBPWD_CERT_SIZE and LIBPWD_KEY_SIZE stop the process.
libpwd_verdict libpwd_user_get_cert(const char* address, int version, int* out_version, const char* user, char* cert,
                                    size_t cert_size, char* key, size_t key_size, libpwd_message& message);
libpwd_verdict libpwd_check_key(const char* address, const char* key, const char* expected, libpwd_message& message);
