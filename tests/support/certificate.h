// A certificate for a TLS server.
#pragma once

#include <string>

#include "support/files.h"

/// An RSA key takes far longer to make.
enum class key_kind { elliptic, rsa };
/// An expired one ran out long ago.
enum class validity { current, expired };

/// A new self-signed certificate and its key, as PEM files that last as long as this object.
class self_signed_certificate {
 public:
  explicit self_signed_certificate(key_kind kind = key_kind::elliptic, validity valid = validity::current);

  std::string cert_file() const { return dir_ / "cert.pem"; }
  std::string key_file() const { return dir_ / "key.pem"; }

 private:
  temp_dir dir_;
};
