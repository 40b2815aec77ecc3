/*
 * Checks how passwords are digested, keyed and encoded, how an account accepts or refuses a login,
 * and how failing addresses are locked out. The account tests share a fixture that sets up the
 * library's process-wide state and tears it down again, with an audit file in a temporary
 * directory. They look at the verdict, the message, the audit file and the log. The lockout table
 * is also tested alone with times passed in, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <string>

#include "liblog/log2.h"
#include "libpal/memory/alloc.h"
#include "libpwd/account.h"
#include "libpwd/lockout_table.h"
#include "libpwd/secrets.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

// The expected texts come from other implementations of SHA-1, RC4 and base64.
TEST(Secrets, DigestKeyAndCipherAreWhatAServerComputes) {
  EXPECT_STREQ(os_text{libpwd_digest_alloc("abc")}.get(), "{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // An empty or null password gives an empty text, not the digest of zero bytes.
  EXPECT_STREQ(os_text{libpwd_digest_alloc("")}.get(), "");
  EXPECT_STREQ(os_text{libpwd_digest_alloc(nullptr)}.get(), "");

  char text[LIBPWD_KEY_SIZE];
  libpwd_build_key("u", "pw", 1, "c0ffee", text, sizeof text);
  EXPECT_STREQ(text, "6f00d6b4e721f38790586628b0af2a72d6e4ad1e");

  EXPECT_EQ(libpwd_encode("Plaintext", "Key", text, sizeof text), 0);
  EXPECT_STREQ(text, "u/MW6NlArwrT");
  // The size includes the terminator: 9 characters need 10 bytes, and 9 are refused below.
  // Likewise the 12 characters of the encoded text do not fit in 12 bytes.
  EXPECT_EQ(libpwd_decode("u/MW6NlArwrT", "Key", text, 10), 0);
  EXPECT_STREQ(text, "Plaintext");
  EXPECT_EQ(libpwd_decode("u/MW6NlArwrT", "Key", text, 9), -1);
  EXPECT_EQ(libpwd_decode("", "Key", text, sizeof text), -1);
  EXPECT_EQ(libpwd_encode("Plaintext", "Key", text, 12), -1);
}

class Account : public testing::Test {
 protected:
  Account() {
    const libpwd_options options{"bob", "abc", {.audit_path = audit.c_str(), .zbsd_login_fail_count = 3}};
    EXPECT_EQ(libpwd_init(&options), 0);
    // A second start without an exit in between is answered with 1.
    EXPECT_EQ(libpwd_init(&options), 1);
  }
  // Runs before the members are destroyed, so the library stops while the audit path and its
  // directory still exist.
  ~Account() override { libpwd_exit(); }

  libpwd_verdict login(const char* user, const char* password, const char* address = "10.0.0.1") {
    return libpwd_check_user_pwd(address, user, password, message);
  }

  // Must stand before the audit path, which is built from it.
  temp_dir dir;
  std::string audit = dir / "audit";
  libpwd_message message = "";
};

TEST_F(Account, TakesThePasswordOrItsDigestAndAuditsEveryLoginButTheProbe) {
  EXPECT_EQ(login("bob", "abc"), LIBPWD_ACCEPTED);
  EXPECT_EQ(login("bob", "{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0="), LIBPWD_ACCEPTED);
  // A lone colon with an empty password is the probe. It is refused like a wrong login but leaves
  // no line in the audit file.
  EXPECT_EQ(login(":", ""), LIBPWD_REFUSED);
  EXPECT_EQ(login("eve", "abc"), LIBPWD_REFUSED);
  EXPECT_EQ(login("bob", nullptr), LIBPWD_REFUSED);
  EXPECT_STREQ(message, "Wrong user or password");

  const std::string lines = read_file(audit);
  EXPECT_TRUE(contains(lines, " \tinfo\tbob\tlogin\tlogin from 10.0.0.1\n"));
  EXPECT_TRUE(contains(lines, " \twarn\teve\tlogin\tlogin failed form 10.0.0.1\n"));
  EXPECT_FALSE(contains(lines, "\t:\t"));
}

TEST_F(Account, LocksAnAddressOutAfterFailuresInARow) {
  // The right password in the middle starts the count again, so two failures in a row remain
  // instead of four.
  for (const char* password : {"x", "x", "abc", "x", "x"}) login("bob", password);
  EXPECT_EQ(login(":", ""), LIBPWD_REFUSED);
  // The third failure is itself still refused in the usual way. Had the probe before it counted,
  // the address would already be locked out here.
  EXPECT_EQ(login("bob", "x"), LIBPWD_REFUSED);

  // The lock applies to the right password too, but just for this address, as the login from
  // another one shows.
  EXPECT_EQ(login("bob", "abc"), LIBPWD_LOCKED_OUT);
  EXPECT_TRUE(contains(message, "Login failed 3 times, Please try again in "));
  EXPECT_EQ(login("bob", "abc", "10.0.0.2"), LIBPWD_ACCEPTED);
}

TEST_F(Account, KeepsItsTextsWhenNewOnesAreInvalid) {
  EXPECT_EQ(libpwd_set_user_pwd("a b", "pw", message), -1);
  EXPECT_STREQ(message, "user is invalid, Cannot use [;/\\\"'?:@# ]");
  EXPECT_EQ(libpwd_set_user_pwd("ann", "p@w", message), -1);
  EXPECT_TRUE(contains(message, "passwd is invalid"));
  EXPECT_EQ(libpwd_set_user_pwd("ann", std::string(5000, 'x').c_str(), message), -1);
  // The valid names in the refused calls were not stored either, so user and password change
  // together or not at all.
  EXPECT_EQ(login("bob", "abc"), LIBPWD_ACCEPTED);

  EXPECT_EQ(libpwd_set_user_pwd("ann", "pw", message), 0);
  EXPECT_EQ(login("ann", "{SHA}GpHWL3ymc5liWkNopqtdSjuqYHM="), LIBPWD_ACCEPTED);
}

TEST_F(Account, TheKeyLoginWorksAndNoSecretReachesTheLog) {
  const log_restored restored;
  // The most detailed level that the test can set makes the search for secrets in the log
  // meaningful.
  log2_set_level(nullptr, LOG2_VERB);
  const output_capture log;
  int version = 0;
  char cert[LIBPWD_CERT_SIZE];
  char expected[LIBPWD_KEY_SIZE];
  const auto get_cert = [&](const char* user) {
    return libpwd_user_get_cert("ip", 5, &version, user, cert, sizeof cert, expected, sizeof expected, message);
  };
  EXPECT_EQ(get_cert("eve"), LIBPWD_REFUSED);
  ASSERT_EQ(get_cert("bob"), LIBPWD_ACCEPTED);
  const std::string first_cert = cert;
  ASSERT_EQ(get_cert("bob"), LIBPWD_ACCEPTED);
  // A new certificate is made for each request, so a key computed from an earlier one no longer
  // fits.
  EXPECT_NE(cert, first_cert);
  EXPECT_EQ(first_cert.size(), 256U);
  EXPECT_EQ(version, 1);

  char key[LIBPWD_KEY_SIZE];
  // The client's side of the login: from the same user, password, version and certificate it must
  // arrive at the key that the server expects.
  libpwd_build_key("bob", "abc", version, cert, key, sizeof key);
  EXPECT_EQ(libpwd_check_key("ip", key, expected, message), LIBPWD_ACCEPTED);
  EXPECT_EQ(libpwd_check_key("ip", "near-miss-key", expected, message), LIBPWD_REFUSED);
  // Two empty texts are equal but must not count as a match, or a login without a prepared key
  // would succeed.
  EXPECT_EQ(libpwd_check_key("ip", "", "", message), LIBPWD_REFUSED);
  login("bob", "near-miss-password");

  EXPECT_TRUE(contains(log.text(), "user=[bob] pwd=[***]"));
  // The password is searched for in brackets, the way the log prints values, since three bare
  // letters could occur in other text. Both wrong attempts contain near-miss, so one search covers
  // them.
  for (const char* secret : {"[abc]", "near-miss", static_cast<const char*>(key)}) {
    EXPECT_FALSE(contains(log.text(), secret));
  }
}

TEST(LockoutTable, ALockRunsOutAndAFullTableDropsTheLongestQuiet) {
  lockout_table table{{.failures = 1, .lock_ms = 1000, .addresses = 2}};
  const auto fail = [&](const char* address, uint64_t now_ms) {
    // Follows the order of a real login, where the address is checked before its failure is
    // counted.
    table.check(address, now_ms);
    table.count_failure(address, now_ms);
  };
  fail("a", 100);
  // Locked at 100 for 1000 ms, so 600 remain at 500. At 1100 exactly the address is free again.
  EXPECT_EQ(table.check("a", 500).value_or(lockout_table::lock{}).remaining_ms, 600U);
  EXPECT_FALSE(table.check("a", 1100));

  fail("a", 2000);
  // An address without failures must not push out one that is locked: b finds a place, and a is
  // still locked at 2003.
  table.check("never failed", 2001);
  fail("b", 2002);
  EXPECT_TRUE(table.check("a", 2003));
  table.check("c", 2004);
  EXPECT_TRUE(table.check("b", 2005));
  // The lock from 2000 would run until 3000, so a is free because its entry went to c. It failed
  // longest ago, and the check at 2003 did not renew its place.
  EXPECT_FALSE(table.check("a", 2006));
}
