// The two logins, of which the server offers one.
#include "libpal/os/file_control.h"
#include "libpal/string/view.h"
#include "libpwd/account.h"
#include "zbsd-standin/exchange.h"

namespace {

/// The server listens on loopback only, so to the lock-out all clients are one.
constexpr char CLIENT_ADDRESS[] = "127.0.0.1";

void conclude(exchange& x, libpwd_verdict verdict, const char* message, zbsd_values fields = {}) {
  x.peer.logged_in = verdict == LIBPWD_ACCEPTED;
  x.peer.logged_in ? x.succeed(fields) : x.fail(verdict, message, fields);
}

}  // namespace

void serve_password_login(exchange& x) {
  const char* const user = x.in.text();
  const char* const password = x.in.text();
  if (x.options().key_login && sv_of(user) != LIBPWD_PROBE_USER) return x.fail_as_unsupported();

  libpwd_message message;
  const uint32_t os_type = x.options().windows ? OS_ERROR_KIND_WINDOWS : OS_ERROR_KIND_ERRNO;
  conclude(x, libpwd_check_user_pwd(CLIENT_ADDRESS, user, password, message), message, {os_type});
}

void serve_certificate(exchange& x) {
  const char* const user = x.in.text();
  int version = static_cast<int>(x.in.number());
  if (!x.options().key_login) return x.fail_as_unsupported();

  libpwd_message message;
  char cert[LIBPWD_CERT_SIZE];
  libpwd_verdict verdict = ipcheck_check(CLIENT_ADDRESS, message);
  if (verdict == LIBPWD_ACCEPTED) {
    verdict = libpwd_user_get_cert(CLIENT_ADDRESS, version, &version, user, cert, sizeof cert, x.peer.expected_key,
                                   sizeof x.peer.expected_key, message);
  }
  verdict == LIBPWD_ACCEPTED ? x.succeed({version, cert}) : x.fail(verdict, message);
}

void serve_key_login(exchange& x) {
  libpwd_message message;
  conclude(x, libpwd_check_key(CLIENT_ADDRESS, x.in.text(), x.peer.expected_key, message), message);
  // A certificate is good for one attempt.
  x.peer.expected_key[0] = '\0';
}
