// Survives a lost connection. The server keeps the session's context and counts its requests, so after a new login the
// client can tell whether the lost request was carried out: it then fetches the reply, and otherwise asks again.
#pragma once

#include "libzbsd/handles.h"

/// Turns resumption on, for a server from ZBSD_SINCE_RESUME. A failure leaves it off.
[[nodiscard]] int zbsd_cli_set_auto_reconnect(zbsd_handle* handle);
int zbsd_cli_clear_auto_reconnect(zbsd_handle* handle);

/// Opens the stream again and logs in. The codec, the server's facts and the block size stay as they were.
[[nodiscard]] int zbsd_cli_reconnect(zbsd_cli* cli);

/// Brings the reply to the last request into the reply buffer, as client_recv_response_imp would have. It takes at
/// least a second.
[[nodiscard]] zbsd_status client_fix_last_error(zbsd_cli* cli, size_t* len);
