#include "support/certificate.h"

#include <gtest/gtest.h>

#include "support/process.h"

self_signed_certificate::self_signed_certificate(key_kind kind) {
  const std::string key = kind == key_kind::rsa ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:prime256v1";
  const run_result made = run_shell("openssl req -x509 -nodes -subj /CN=elsewhere -newkey " + key + " -keyout " +
                                    key_file() + " -out " + cert_file());
  EXPECT_EQ(made.status, 0) << made.output;
}
