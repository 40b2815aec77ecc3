// Replies: lines end in CR LF, and a zero byte ends each reply, so that a program at the other end can tell them apart.
#pragma once

#include "libsh/libsh.h"

// Each answers as net_write.

/// Blanks at the very end of the text are dropped.
int libsh_write(net_conn* conn, const char* text);
/// As libsh_write; the text is cut at 8191 bytes.
[[gnu::format(printf, 2, 3)]] int libsh_printf(net_conn* conn, const char* fmt, ...);
int libsh_end_reply(net_conn* conn);

/// A fresh session that replies on `conn` through the three above.
libsh_ctx libsh_session_on(net_conn* conn, libsh_mode mode);
