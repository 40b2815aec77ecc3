// What this library's log lines show in place of a password, a key or a certificate.
#pragma once

inline constexpr char LIBPWD_MASKED[] = "***";
