#include "libzbsd/recovery.h"

#include <cinttypes>
#include <string>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/os/thread.h"
#include "libzbsd/connection.h"
#include "libzbsd/reply_text.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

constexpr int RECONNECT_ATTEMPTS = 3;
/// How long the old context is given to finish the request that it may be working on.
constexpr int STOP_WAIT_MS = 1000;
constexpr size_t ANSWER_SIZE = 4096;
constexpr uint64_t STILL_RUNNING = 1;
/// In place of a context id: the context of this very connection.
constexpr char OWN_CONTEXT[] = "0";

struct number_answer {
  std::string_view text;  ///< Valid until the next request.
  uint64_t value;
};

/// Acting on a number that was not really sent could repeat a request or skip it, so the text must be one.
zbsd_status ask_number(zbsd_cli* cli, zbsd_ioctl2 cmd, std::string_view data, number_answer* answer) {
  const zbsd_status status = cli_ioctl2(cli, 0, cmd, data, ANSWER_SIZE, &answer->text);
  if (status != ZBSD_OK) return status;
  answer->text = zbsd_text_of(answer->text);
  const std::optional<uint64_t> value = zbsd_parse_number(answer->text);
  answer->value = value.value_or(0);
  return value ? ZBSD_OK : ZBSD_DATA_ERROR;
}

zbsd_status logged(const char* step, const char* context, zbsd_status status) {
  if (status != ZBSD_OK) PL_LOG(LOG2_DBG, "%s addr=%s ret=%d failed\n", step, context, status);
  return status;
}

zbsd_status reconnect_with_retries(zbsd_cli* cli) {
  for (int attempt = 0; attempt < RECONNECT_ATTEMPTS && !zbsd_cli_gives_up(cli); ++attempt) {
    if (zbsd_cli_reconnect(cli) == 0) {
      PL_LOG(LOG2_DBG, "zbsd_cli_reconnect ok\n");
      return ZBSD_OK;
    }
    PL_LOG(LOG2_DBG, "zbsd_cli_reconnect eno=%d erorr: %s\n", cli->errp->code, verr_info_msg(cli->errp));
    if (cli->errp->code != VERR_TIMED_OUT) break;
  }
  return ZBSD_NET_ERROR;
}

/// Only a context that has stopped can say for good how far it got.
zbsd_status stop_context(zbsd_cli* cli, const char* context) {
  zbsd_status status = cli_ioctl2(cli, 0, ZBSD_IOCTL2_CTX_REQ_STOP, zbsd_text_data(context));
  if (status != ZBSD_OK) {
    PL_LOG(LOG2_DBG, "ZBSD_IOCTL2_CTX_REQ_STOP addr=%s ret=%d error:%s\n", context, status, zbsd_status_name(status));
    return status;
  }
  os_sleep_ms(STOP_WAIT_MS);

  std::string_view answer;
  status = cli_ioctl2(cli, 0, ZBSD_IOCTL2_CTX_RUN_STATUS, zbsd_text_data(context), ANSWER_SIZE, &answer);
  if (logged("ZBSD_IOCTL2_CTX_RUN_STATUS", context, status) != ZBSD_OK) return status;
  answer = zbsd_text_of(answer);
  PL_LOG(LOG2_DBG, "run status=[%.*s]\n", static_cast<int>(answer.size()), answer.data());
  if (zbsd_parse_number(answer) != STILL_RUNNING) return ZBSD_OK;

  PL_LOG(LOG2_DBG, "ctx thread now is runing\n");
  return ZBSD_TIMEOUT;
}

zbsd_status attach(zbsd_cli* cli, zbsd_ioctl2 cmd, const char* name, const char* context) {
  PL_LOG(LOG2_DBG, "%s\n", name);
  return logged(name, context, cli_ioctl2(cli, 0, cmd, zbsd_text_data(context)));
}

/// Takes the old context over in such a way that the next frame is the reply to `lost`.
zbsd_status resume_context(zbsd_cli* cli, const char* context, const attrmsg* lost) {
  number_answer last{};
  zbsd_status status = ask_number(cli, ZBSD_IOCTL2_GET_LAST_CMD_IDX, zbsd_text_data(context), &last);
  if (logged("ZBSD_IOCTL2_GET_LAST_CMD_IDX", context, status) != ZBSD_OK) return status;

  const uint64_t sent = cli->resume.request_count;
  if (last.value == sent) return attach(cli, ZBSD_IOCTL2_ATTACH_CTX_REPLY, "ZBSD_IOCTL2_ATTACH_CTX_REPLY", context);
  if (last.value + 1 == sent) {
    status = attach(cli, ZBSD_IOCTL2_ATTACH_CTX, "ZBSD_IOCTL2_ATTACH_CTX", context);
    return status == ZBSD_OK ? zbsd_send_request(cli, cli->resume.last_kind, lost, attr_padded_len(lost)) : status;
  }
  PL_LOG(LOG2_ERR, "cmd_send_count=%" PRIu64 " srv_last_idx=%" PRIu64 " [%.*s]\n", sent, last.value,
         static_cast<int>(last.text.size()), last.text.data());
  return ZBSD_DATA_ERROR;
}

zbsd_status fetch_lost_reply(zbsd_cli* cli, size_t* len) {
  // The lost request may be a whole block, so it is set aside and the recovery gets a small buffer of its own.
  const attr_buf lost = std::exchange(cli->request, {});
  cli->resume.recovering = true;
  const scope_exit restore{[&] {
    pack_buf_free(&cli->request);
    cli->request = lost;
    cli->resume.recovering = false;
  }};

  const std::string context = std::to_string(cli->resume.context_id);
  zbsd_status status = reconnect_with_retries(cli);
  if (status == ZBSD_OK) status = stop_context(cli, context.c_str());
  if (status == ZBSD_OK) status = resume_context(cli, context.c_str(), lost.head);
  return status == ZBSD_OK ? client_recv_response_imp(cli, len) : status;
}

/// The server may have counted the steps of the recovery, so its count is the one to go on from.
zbsd_status adopt_request_count(zbsd_cli* cli) {
  zbsd_frame_buf recovered = std::exchange(cli->reply, {});
  number_answer last{};
  const zbsd_status status = ask_number(cli, ZBSD_IOCTL2_GET_LAST_CMD_IDX, zbsd_text_data(OWN_CONTEXT), &last);
  cli->reply = std::move(recovered);
  if (status == ZBSD_OK) {
    cli->resume.request_count = last.value + 1;
  } else {
    PL_LOG(LOG2_ERR, "ZBSD_IOCTL2_GET_LAST_CMD_IDX addr=[%s] ret=%d failed\n", OWN_CONTEXT, status);
  }
  return status;
}

}  // namespace

int zbsd_cli_set_auto_reconnect(zbsd_handle* handle) {
  return cli_run(handle, [](zbsd_cli* cli, uint64_t) {
    number_answer id{};
    zbsd_status status = cli_ioctl2(cli, 0, ZBSD_IOCTL2_SET_RESUMABLE, zbsd_text_data(OWN_CONTEXT));
    if (status == ZBSD_OK) status = ask_number(cli, ZBSD_IOCTL2_GET_CTX_ID, {}, &id);
    cli->resume.context_id = id.value;
    cli->resume.enabled = status == ZBSD_OK;
    return status;
  });
}

int zbsd_cli_clear_auto_reconnect(zbsd_handle* handle) {
  zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr) return -1;
  cli->resume.enabled = false;
  return 0;
}

int zbsd_cli_reconnect(zbsd_cli* cli) {
  cli_close_stream(cli);
  net_reset_flags(&cli->conn);
  if (net_open3(&cli->conn, cli->url.c_str(), nullptr, cli->errp) != 0) return -1;
  cli->stream_open = true;
  return zbsd_cli_set_last_error(cli, zbsd_login(cli, cli->user.c_str(), cli->password.c_str()));
}

zbsd_status client_fix_last_error(zbsd_cli* cli, size_t* len) {
  PL_LOG(LOG2_DBG, "==>");
  zbsd_status status = fetch_lost_reply(cli, len);
  if (status == ZBSD_OK) status = adopt_request_count(cli);
  if (status != ZBSD_OK) return status;
  PL_LOG(LOG2_DBG, "last_cmd_len=%zu cmd_send_count=%" PRIu64 " fix ok\n", *len, cli->resume.request_count);
  return ZBSD_OK;
}

zbsd_status client_recv_response(zbsd_cli* cli, size_t* len) {
  if (cli->resume.stopped) {
    PL_LOG(LOG2_VERB, "have_fix_error_fail return\n");
    return ZBSD_TIMEOUT;
  }
  zbsd_status status = client_recv_response_imp(cli, len);
  if (status == ZBSD_OK || status == ZBSD_MEMORY_ERROR) return status;

  PL_LOG(LOG2_VERB, "ret=%d error:[%s]\n", status, zbsd_status_name(status));
  if (!cli->resume.enabled) {
    PL_LOG(LOG2_VERB, "!net_error_reconnect return\n");
    return status;
  }
  if (cli->resume.recovering) {
    PL_LOG(LOG2_VERB, "now_fix_last_error return\n");
    return status;
  }
  if (zbsd_cli_gives_up(cli)) {
    PL_LOG(LOG2_DBG, "a stop leaves the lost request lost\n");
    cli->resume.stopped = true;
    return status;
  }

  PL_LOG(LOG2_VERB, "start fix..\n");
  status = client_fix_last_error(cli, len);
  if (status == ZBSD_OK) return ZBSD_OK;
  PL_LOG(LOG2_VERB, "ret=%d fix failed need reopen...\n", status);
  cli->resume.stopped = true;
  cli_close_stream(cli);
  return ZBSD_TIMEOUT;
}
