// What both ends of a login compute from a user and a password. Servers rely on every byte of these constructions,
// weak as they are by today's measure. Nothing here has state.
#pragma once

#include <cstddef>

/// Each size counts the NUL.
inline constexpr size_t LIBPWD_DIGEST_SIZE = 34;
inline constexpr size_t LIBPWD_KEY_SIZE = 41;
inline constexpr size_t LIBPWD_CERT_SIZE = 257;

inline constexpr int LIBPWD_KEY_VERSION = 1;

/// A client first logs in as this user, to learn from the refusal which login the server wants.
inline constexpr char LIBPWD_PROBE_USER[] = ":";

/// "{SHA}" and the base64 of the password's SHA-1; empty for an empty or null password. Answers `buf`.
char* libpwd_digest(const char* password, char* buf, size_t size);
/// The same in a new text for os_free.
[[nodiscard]] char* libpwd_digest_alloc(const char* password);

/// The login key for a server's certificate text. A buffer below LIBPWD_KEY_SIZE stops the process.
int libpwd_build_key(const char* user, const char* password, int version, const char* cert, char* key, size_t size);

/// RC4 under `key`, then base64. Both answer 0, or -1 when the result does not fit; decoding also when it is empty.
int libpwd_encode(const char* text, const char* key, char* out, size_t size);
int libpwd_decode(const char* text, const char* key, char* out, size_t size);
