#include "libpwd/account.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/hex.h"
#include "libpal/string/view.h"
#include "libpwd/masked.h"
#include "libpwd/secrets.h"

namespace {

constexpr size_t TEXT_SIZE = 4096;
constexpr char INVALID_CHARACTERS[] = ";/\\\"'?:@# ";
constexpr char WRONG_LOGIN[] = "Wrong user or password";

struct account_texts {
  char user[TEXT_SIZE];
  char password[TEXT_SIZE];
  char digest[LIBPWD_DIGEST_SIZE];
};

constinit account_texts account{};
constinit bool started = false;

/// A text that does not fit must not become an empty one, which anybody could guess.
bool store(std::string_view user, std::string_view password) {
  if (user.size() >= TEXT_SIZE || password.size() >= TEXT_SIZE) return false;
  explicit_bzero(&account, sizeof account);
  user.copy(account.user, user.size());
  password.copy(account.password, password.size());
  libpwd_digest(account.password, account.digest, sizeof account.digest);
  return true;
}

bool is_acceptable(const char* what, std::string_view text, libpwd_message& message) {
  if (text.size() < TEXT_SIZE && !sv_contains_any(text, INVALID_CHARACTERS)) return true;
  str_sprintf_s(message, sizeof message, "%s is invalid, Cannot use [%s]", what, INVALID_CHARACTERS);
  return false;
}

libpwd_verdict refuse_quietly(libpwd_message& message) {
  str_safecopy(message, sizeof message, WRONG_LOGIN);
  return LIBPWD_REFUSED;
}

/// Logs which part of the login was wrong, and counts the failure.
libpwd_verdict refuse(const char* address, const char* user, const char* part, const char* shown,
                      libpwd_message& message) {
  PL_LOG(LOG2_WARN, "ip=[%s] wrong %s [%s]\n", address, part, shown);
  ipcheck_login_failed(address, user);
  return refuse_quietly(message);
}

}  // namespace

int libpwd_init(const libpwd_options* options) {
  if (started) return 1;
  if (!store(sv_of(options->user), sv_of(options->password)) || ipcheck_init(&options->lockout) != 0) return -1;
  started = true;
  return 0;
}

int libpwd_exit() {
  if (!started) return 0;
  started = false;
  explicit_bzero(&account, sizeof account);
  ipcheck_exit();
  return 0;
}

int libpwd_set_user_pwd(const char* user, const char* password, libpwd_message& message) {
  return is_acceptable("user", user, message) && is_acceptable("passwd", password, message) && store(user, password)
             ? 0
             : -1;
}

libpwd_verdict libpwd_check_user_pwd(const char* address, const char* user, const char* password,
                                     libpwd_message& message) {
  if (const libpwd_verdict verdict = ipcheck_check(address, message); verdict != LIBPWD_ACCEPTED) {
    PL_LOG(LOG2_WARN, "ip=[%s] error: %s\n", address, message);
    return verdict;
  }

  if (user == nullptr) user = "";
  if (sv_of(user) != account.user) {
    return sv_of(user) == LIBPWD_PROBE_USER ? refuse_quietly(message) : refuse(address, user, "user", user, message);
  }
  if (sv_of(password) != account.password && sv_of(password) != account.digest) {
    return refuse(address, user, "pwd", LIBPWD_MASKED, message);
  }
  ipcheck_login_ok(address, user);
  PL_LOG(LOG2_DBG, "ip=[%s] [%s] login_ok\n", address, user);
  return LIBPWD_ACCEPTED;
}

libpwd_verdict libpwd_user_get_cert(const char* address, int version, int* out_version, const char* user, char* cert,
                                    size_t cert_size, char* key, size_t key_size, libpwd_message& message) {
  *out_version = std::min(version, LIBPWD_KEY_VERSION);
  if (sv_of(user) != account.user) return refuse(address, user, "user", user, message);

  uint8_t random[LIBPWD_CERT_SIZE / 2];
  if (getentropy(random, sizeof random) != 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "getentropy error: ");
    return refuse_quietly(message);
  }
  const bool fits = str_bin2hex_buf(random, sizeof random, cert, cert_size);
  PL_ASSERT(fits, "ret != FALSE");
  libpwd_build_key(account.user, account.password, *out_version, cert, key, key_size);
  return LIBPWD_ACCEPTED;
}

libpwd_verdict libpwd_check_key(const char* address, const char* key, const char* expected, libpwd_message& message) {
  // An empty expectation means that no certificate was handed out.
  if (expected[0] == '\0' || std::strcmp(key, expected) != 0) {
    return refuse(address, account.user, "key", LIBPWD_MASKED, message);
  }
  PL_LOG(LOG2_DBG, "ip=[%s] key=[%s] login_ok\n", address, LIBPWD_MASKED);
  ipcheck_login_ok(address, account.user);
  return LIBPWD_ACCEPTED;
}
