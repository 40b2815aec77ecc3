// One request and its reply on a connection. Nothing here but zbsd_cli_set_last_error touches the error record.
#pragma once

#include <cerrno>

#include "libzbsd/handles.h"
#include "libzbsd/message.h"

/// Sends one frame. A failed write closes the stream and still answers ZBSD_OK: the receive that follows reports it,
/// because that is where a recovery starts.
[[nodiscard]] zbsd_status zbsd_send_request(zbsd_cli* cli, zbsd_req_kind kind, const attrmsg* root, size_t len);

/// Reads one frame into the reply buffer, and gives the padded length of its root. A failure closes the stream, so
/// that a late reply can never answer the next request.
[[nodiscard]] zbsd_status client_recv_response_imp(zbsd_cli* cli, size_t* len);
/// The same, but with resumption on, a lost connection is replaced and the reply still arrives.
[[nodiscard]] zbsd_status client_recv_response(zbsd_cli* cli, size_t* len);

/// `reason` is the errno that later receives report; it is also left in errno.
void cli_close_stream(zbsd_cli* cli, int reason = ENOTCONN);

/// Builds a request of the kind's layout and sends it.
[[nodiscard]] zbsd_status cli_send(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values);
/// Judges the reply that was received. After ZBSD_OK, `reply` stands at the field after "errno_str".
[[nodiscard]] zbsd_status cli_parse_reply(zbsd_cli* cli, zbsd_layout policy, zbsd_fields* reply);
/// Receives a reply and judges it.
[[nodiscard]] zbsd_status cli_receive(zbsd_cli* cli, zbsd_layout policy, zbsd_fields* reply);
/// A whole exchange. The fields stay valid until the next request.
[[nodiscard]] zbsd_status cli_request(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values, zbsd_fields* reply);
[[nodiscard]] zbsd_status cli_request(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values);

/// Turns a status into the code and text of the error record. Answers 0 for ZBSD_OK, else -1.
int zbsd_cli_set_last_error(zbsd_cli* cli, zbsd_status status);

/// The frame of a public call: runs `request(cli, fd)` for any handle, and records its status.
template <typename Request>
int cli_run(zbsd_handle* handle, const Request& request) {
  uint64_t fd = 0;
  zbsd_cli* const cli = cli_get_ctx(handle, &fd);
  return cli != nullptr ? zbsd_cli_set_last_error(cli, request(cli, fd)) : -1;
}
