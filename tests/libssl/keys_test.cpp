#include "libssl/keys.h"

#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <cstdio>

#include "liblog/log2.h"
#include "libpal/basic/owner.h"
#include "libpal/string/bounded.h"
#include "libpal/utils/random.h"
#include "libssl/debug.h"
#include "support/certificate.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

using rsa_helper = decltype(tls_rsa_public_encrypt);

/// A 2048-bit key, which openssl and our helpers both use.
struct Rsa : testing::Test {
  Rsa() {
    mbedtls_pk_init(&key);
    const std::string text = read_file(certificate.key_file());
    EXPECT_EQ(tls_pk_parse_key(&key, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, nullptr, 0,
                               nullptr, nullptr),
              0);
  }
  ~Rsa() override { mbedtls_pk_free(&key); }

  std::string ours(rsa_helper* helper, const std::string& input, size_t room = 256) {
    const std::vector<uint8_t> exact{input.begin(), input.end()};
    std::vector<uint8_t> output(room);
    if (helper(mbedtls_pk_rsa(key), output.data(), &room, exact.data(), exact.size()) != 0) return "<error>";
    return {output.begin(), output.begin() + room};
  }

  std::string theirs(const std::string& options, const std::string& input) {
    write_file(dir / "in", input);
    const run_result run = run_shell("openssl rsautl " + options + " -inkey " + certificate.key_file() + " -in " +
                                     dir / "in" + " -out " + dir / "out");
    EXPECT_EQ(run.status, 0) << run.output;
    return read_file(dir / "out");
  }

  self_signed_certificate certificate{key_kind::rsa};
  temp_dir dir;
  mbedtls_pk_context key;
};

}  // namespace

TEST(DefaultRng, SpellsOutItsDrawsFromTheTop) {
  srand(7);
  const uint32_t first = pl_rand32_libc();
  const uint32_t second = pl_rand32_libc();
  srand(7);
  unsigned char bytes[6];
  tls_default_rng(nullptr, bytes, sizeof bytes);
  EXPECT_EQ(to_hex({reinterpret_cast<char*>(bytes), sizeof bytes}), str_format("%08x%04x", first, second >> 16));
}

TEST(DefaultRng, MakesAKeyOnlyForACallerWithoutAGenerator) {
  const auto new_key = [](tls_rng_fn rng) {
    mbedtls_pk_context key;
    mbedtls_pk_init(&key);
    const scope_exit release{[&] { mbedtls_pk_free(&key); }};
    mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
    srand(7);
    if (tls_rsa_gen_key(mbedtls_pk_rsa(key), rng, nullptr, 1024, 65537) != 0) return std::string{"<error>"};

    EXPECT_EQ(mbedtls_rsa_check_privkey(mbedtls_pk_rsa(key)), 0);
    EXPECT_EQ(mbedtls_pk_get_bitlen(&key), 1024U);
    std::string text(1024, '\0');
    EXPECT_EQ(mbedtls_pk_write_pubkey_pem(&key, reinterpret_cast<uint8_t*>(text.data()), text.size()), 0);
    return text;
  };
  const std::string by_default = new_key(nullptr);
  EXPECT_TRUE(by_default.starts_with("-----BEGIN PUBLIC KEY"));
  EXPECT_EQ(by_default, new_key(tls_default_rng));
  EXPECT_EQ(new_key([](void*, unsigned char*, size_t) { return -1; }), "<error>");
}

TEST_F(Rsa, AgreesWithAnIndependentImplementation) {
  for (const std::string& message : {from_hex("00 ff 00"), random_bytes(245)}) {
    EXPECT_EQ(theirs("-decrypt", ours(tls_rsa_public_encrypt, message)), message);
    EXPECT_EQ(ours(tls_rsa_private_decrypt, theirs("-encrypt", message)), message);
    const std::string signature = theirs("-sign", message);
    EXPECT_EQ(ours(tls_rsa_private_encrypt, message), signature);
    EXPECT_EQ(ours(tls_rsa_public_decrypt, signature), message);
  }
}

TEST_F(Rsa, RefusesWrongSizesAndPadding) {
  EXPECT_EQ(ours(tls_rsa_public_encrypt, random_bytes(246)), "<error>");
  EXPECT_EQ(ours(tls_rsa_private_encrypt, "m", 255), "<error>");
  EXPECT_EQ(ours(tls_rsa_public_decrypt, ours(tls_rsa_private_encrypt, "m").substr(0, 100)), "<error>");

  const auto block = [](std::string_view start) { return (from_hex(start) + std::string(256, 'm')).substr(0, 256); };
  for (const char* start : {"00 01 ffffffffffffff 00", "00 01 ffffffffffffffff 01", "00 02 ffffffffffffffff 00"}) {
    EXPECT_EQ(ours(tls_rsa_public_decrypt, theirs("-sign -raw", block(start))), "<error>") << start;
  }
  for (const char* start : {"00 02 01020304050607 00", "00 02"}) {
    EXPECT_EQ(ours(tls_rsa_private_decrypt, theirs("-encrypt -raw", block(start))), "<error>") << start;
  }
}

TEST(Diagnostics, NameEverySuiteAndPassOnTheLibrarysLines) {
  const log_restored restored;
  static std::string seen;
  log2_set_hook(nullptr,
                [](int flags, const char* tag, const char*, int, const char*, int, const char* fmt, va_list args) {
                  char text[256];
                  vsnprintf(text, sizeof text, fmt, args);
                  seen += str_format("%s %d %s\n", tag, flags & LOG2_LEVEL_MASK, text);
                  return 0;
                });
  log2_set_level(nullptr, LOG2_VERB);
  mbedtls_ssl_ciphersuite_dump();
  my_debug(nullptr, 1, "ssl_msg.c", 42, "record");
  log2_set_hook(nullptr, nullptr);
  EXPECT_TRUE(contains(seen, "tag 7 [TLS-RSA-WITH-AES-256-CBC-SHA]\n"));
  EXPECT_TRUE(contains(seen, "sslcli 7 ssl_msg.c:0042: record\n"));
}
