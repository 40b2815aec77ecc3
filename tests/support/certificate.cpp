/*
 * Makes the key and certificate by running the openssl tool in the object's own directory. A
 * current certificate takes one command; an expired one takes a request that `openssl ca` then
 * signs with its own key, using dates in the past.
 */
#include "support/certificate.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

/// The least that the signing command needs to set the dates itself.
constexpr const char* SIGNING_CONF =
    "[ca]\ndefault_ca=self\n[self]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\ndefault_md=sha256\n"
    "policy=any\n[any]\ncommonName=supplied\n";

}  // namespace

self_signed_certificate::self_signed_certificate(key_kind kind, validity valid) {
  const std::string key = kind == key_kind::rsa ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:prime256v1";
  const std::string request = "openssl req -nodes -subj /CN=elsewhere -newkey " + key + " -keyout " + key_file();
  if (valid == validity::current) {
    const run_result made = run_shell(request + " -x509 -out " + cert_file());
    EXPECT_EQ(made.status, 0) << made.output;
    return;
  }
  // `openssl ca` wants its database to exist, even if empty, and a first serial number. The names
  // in the configuration are relative, so the command below must change into the directory first.
  write_file(dir_ / "signing.conf", SIGNING_CONF);
  write_file(dir_ / "index.txt", "");
  write_file(dir_ / "serial", "01\n");
  const run_result made =
      run_shell("cd " + dir_.path() + " && " + request + " -out request.pem 2>&1 && openssl ca -batch -notext " +
                "-config signing.conf -selfsign -keyfile " + key_file() + " -in request.pem -out " + cert_file() +
                " -startdate 20000101000000Z -enddate 20010101000000Z 2>&1");
  EXPECT_EQ(made.status, 0) << made.output;
}
