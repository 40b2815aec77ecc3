/*
 * Packs a request, writes it as one frame, reads the frame that answers it and judges the error
 * number inside. A failed write closes the stream and leaves its errno in stream_errno, which the
 * receive then hands back. The server's number and text wait in the client until
 * zbsd_cli_set_last_error puts them into the error record. That step also reads errno after a net
 * error, so nothing may change errno in between.
 */
#include "libzbsd/transport.h"

#include <cerrno>

#include "libpal/basic/log.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

zbsd_status zbsd_send_request(zbsd_cli* cli, zbsd_req_kind kind, const attrmsg* root, size_t len) {
  zbsd_resume_state& resume = cli->resume;
  if (resume.stopped) return ZBSD_TIMEOUT;
  // While recovering is set, the count and the last kind stay as they were before the recovery's
  // own requests.
  if (!resume.recovering) {
    ++resume.request_count;
    resume.last_kind = kind;
  }

  if (len < sizeof(attrmsg)) {
    PL_LOG(LOG2_DBG, "reqest need len >= 4 [len=%zu]\n", len);
  } else if (cli->stream_open && !zbsd_frame_write(&cli->conn, ZBSD_PROTOCOL_VERSION, kind, root, len)) {
    // EAGAIN becomes ETIMEDOUT, so that the receive reports a write that could not go on as a
    // time-out.
    cli_close_stream(cli, errno == EAGAIN ? ETIMEDOUT : errno);
  }
  // The wait for the reply starts here.
  cli->request_sent_ms = os_mono_ms();
  return ZBSD_OK;
}

zbsd_status client_recv_response_imp(zbsd_cli* cli, size_t* len) {
  if (!cli->stream_open) {
    // Other calls may have changed errno since the stream was closed, so the stored reason is put
    // back.
    errno = cli->stream_errno;
    return ZBSD_NET_ERROR;
  }
  if (zbsd_status status = zbsd_frame_read(&cli->conn, &cli->reply); status != ZBSD_OK) {
    // A server of zbps:// may close a plain connection without a word: that is no time-out.
    const bool first_reply = cli->protocol_version == 0 && cli->conn.tls == nullptr;
    if (first_reply && status == ZBSD_TIMEOUT && cli->conn.disconnected) status = ZBSD_CLOSED_AT_ONCE;
    // After a failure other than a net error, this call still returns the true status; a later
    // receive on the closed stream answers ZBSD_NET_ERROR with ENOTCONN.
    cli_close_stream(cli, status == ZBSD_NET_ERROR ? errno : ENOTCONN);
    return status;
  }

  // The first reply fixes the version. From then on it is not 0, so a lost connection no longer
  // counts as closed at once.
  if (cli->protocol_version == 0) cli->protocol_version = cli->reply.head.version;
  *len = attr_padded_len(cli->reply.root());
  return ZBSD_OK;
}

void cli_close_stream(zbsd_cli* cli, int reason) {
  net_close(&cli->conn);
  cli->stream_open = false;
  // Set after net_close, which may change errno itself.
  errno = cli->stream_errno = reason;
}

zbsd_status cli_send(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values) {
  attr_buf* const request = &cli->request;
  if (pack_buf_init(request, ATTRMSG_TYPE_TABLE) != 0) return ZBSD_MEMORY_ERROR;
  // The kind must be one that zbsd_kind_find knows, as its answer is used unchecked. If packing
  // fails, nothing has been sent and the stream stays as it was.
  const zbsd_status status = zbsd_message_add(request, &cli->codec, zbsd_kind_find(kind)->request, values);
  return status == ZBSD_OK ? zbsd_send_request(cli, kind, request->head, attr_padded_len(request->head)) : status;
}

zbsd_status cli_parse_reply(zbsd_cli* cli, zbsd_layout policy, zbsd_fields* reply) {
  if (cli_attrmsg_parse(policy, reply->table, attr_children(cli->reply.root())) != 0) return ZBSD_DATA_ERROR;

  // Reading starts at the first field and moves on with each read: the number, then the text. The
  // text is read even when the number is 0, or the caller's first read would get it instead of the
  // field after it.
  reply->next = 0;
  cli->server_errno = static_cast<int32_t>(reply->number());
  const char* const text = reply->text();
  if (cli->server_errno == 0) return ZBSD_OK;
  str_safecopy2(cli->server_text, sizeof cli->server_text, text);
  return ZBSD_SERVER_ERROR;
}

zbsd_status cli_receive(zbsd_cli* cli, zbsd_layout policy, zbsd_fields* reply) {
  size_t len = 0;
  if (const zbsd_status status = client_recv_response(cli, &len); status != ZBSD_OK) {
    PL_LOG(LOG2_DBG, "client_recv_response ret=%d\n", status);
    return status;
  }
  const zbsd_status status = cli_parse_reply(cli, policy, reply);
  if (status == ZBSD_DATA_ERROR) PL_LOG(LOG2_ERR, "parse data error\n");
  return status;
}

zbsd_status cli_request(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values, zbsd_fields* reply) {
  const zbsd_status status = cli_send(cli, kind, values);
  return status == ZBSD_OK ? cli_receive(cli, zbsd_kind_find(kind)->reply, reply) : status;
}

zbsd_status cli_request(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values) {
  zbsd_fields reply;
  return cli_request(cli, kind, values, &reply);
}

int zbsd_cli_set_last_error(zbsd_cli* cli, zbsd_status status) {
  verr_info* const err = cli->errp;
  switch (status) {
    case ZBSD_OK: verr_info_clear(err); return 0;
    case ZBSD_NET_ERROR:
      if (errno != 0) {
        VERR_SET_ERRNO(err);
      } else {
        VERR_SET(err, VERR_NET_IO, "read data net error");
      }
      break;
    case ZBSD_DATA_ERROR: VERR_SET(err, VERR_NET_PROTOCOL, "read data content error"); break;
    case ZBSD_TIMEOUT:
    case ZBSD_LENGTH_ERROR: VERR_SET(err, VERR_TIMED_OUT, "read data timeout"); break;
    // The server's text goes in as an argument, so a percent sign in it is not taken for a format.
    case ZBSD_SERVER_ERROR: VERR_SET(err, cli->server_errno, "%s", cli->server_text); break;
    case ZBSD_MEMORY_ERROR: VERR_SET(err, VERR_OUT_OF_MEMORY, "memory allocation failed"); break;
    case ZBSD_TLS_REPLY: VERR_SET(err, VERR_NET_PROTOCOL, "the server speaks TLS: connect with zbps://"); break;
    case ZBSD_CLOSED_AT_ONCE:
      VERR_SET(err, VERR_NET_RESET,
               "the server closed the connection before it answered: if it speaks TLS, connect "
               "with zbps://");
      break;
    // The log tells why.
    case ZBSD_UNPACK_ERROR: VERR_SET(err, VERR_DEVICE_IO, "%s", zbsd_status_name(ZBSD_UNPACK_ERROR)); break;
    // ZBSD_EMPTY_PATH, for one, has no case of its own and ends here as "unkown error=9".
    default: VERR_SET(err, VERR_FAILURE, "unkown error=%d", status); break;
  }
  return -1;
}
