#include "libzbsd/connection.h"

#include <atomic>

#include "libpal/basic/log.h"
#include "libpal/os/time.h"
#include "libpal/string/version.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

constexpr char INVALID_HANDLE[] = "invalid handle";

constinit std::atomic<bool> started{false};

int take_leave(zbsd_cli* cli) {
  for (const auto& file : cli->files) {
    if (!zbsd_cli_is_lost(cli)) zbsd_cli_set_last_error(cli, cli_close(cli, file->fd));
  }
  for (const auto& dir : cli->dirs) {
    if (!zbsd_cli_is_lost(cli)) zbsd_cli_set_last_error(cli, cli_closedir(cli, dir->fd));
  }
  return zbsd_cli_is_lost(cli) ? 0 : zbsd_cli_set_last_error(cli, cli_exit(cli));
}

}  // namespace

zbsd_cli::~zbsd_cli() {
  net_close(&conn);
  zcomp_ctx_free(&codec);
  pack_buf_free(&request);
}

zbsd_cli* cli_get_ctx(zbsd_handle* handle, uint64_t* fd) {
  if (handle != nullptr && handle->type == ZBSD_HANDLE_CLI) {
    if (fd != nullptr) *fd = 0;
    return static_cast<zbsd_cli*>(handle);
  }
  if (handle != nullptr && (handle->type == ZBSD_HANDLE_FILE || handle->type == ZBSD_HANDLE_DIR)) {
    const auto* const open = static_cast<zbsd_open_handle*>(handle);
    if (fd != nullptr) *fd = open->fd;
    return open->cli;
  }
  PL_LOG(LOG2_ERR, INVALID_HANDLE);
  return nullptr;
}

int zbsd_cli_init() {
  if (started.exchange(true)) return 0;
  PL_LOG(LOG2_VERB, "==>");
  return zcomp_init();
}

int zbsd_cli_uninit() {
  started = false;
  return 0;
}

int zbsd_cli_exit_imp(zbsd_cli* cli, bool send) {
  if (cli_get_ctx(cli) == nullptr) return -1;
  PL_LOG(LOG2_VERB, "==>");
  const int result = send ? take_leave(cli) : 0;
  os_delete(cli);
  PL_LOG(LOG2_VERB, "<==");
  return result;
}

int zbsd_cli_exit(zbsd_cli* cli) { return zbsd_cli_exit_imp(cli, true); }

int zbsd_cli_free(zbsd_cli* cli) { return zbsd_cli_exit_imp(cli, false); }

bool zbsd_cli_is_lost(const zbsd_cli* cli) {
  return cli->resume.stopped || (!cli->stream_open && !cli->resume.enabled);
}

void zbsd_cli_narrow_cancel(zbsd_cli* cli) {
  // A reply that comes in its time is taken, so that a stop still closes files and leaves in order; one that a
  // trickle drags out is not waited for any longer.
  cli->wait_cancel.callback = [](void* user, int timeout_ms) {
    const auto* const waiting = static_cast<const zbsd_cli*>(user);
    return os_mono_ms() - waiting->request_sent_ms > static_cast<uint64_t>(timeout_ms) && zbsd_cli_gives_up(waiting);
  };
  cli->wait_cancel.user = cli;
  cli->conn.cancel = &cli->wait_cancel;
}

bool zbsd_cli_gives_up(const zbsd_cli* cli) {
  const zbsd_req_kind lost = cli->resume.last_kind;
  return lost != ZBSD_REQ_WRITE && lost != ZBSD_REQ_PWRITE && lost != ZBSD_REQ_PWRITEX &&
         net_cancel_requested(cli->retry_cancel, cli->conn.read_timeout_ms);
}

void zbsd_cli_abort(zbsd_cli* cli) { cli->conn.abort = true; }

int zbsd_cli_info(zbsd_handle* handle, char* buf, size_t size) {
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t) { return cli_info(cli, {buf, size}); });
}

int zbsd_cli_get_os_type(zbsd_handle* handle, int* out) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr) return -1;
  *out = cli->os_type;
  return 0;
}

int32_t zbsd_cli_get_codec_id(zbsd_handle* handle) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  return cli != nullptr ? cli->codec.id : -1;
}

bool zbsd_cli_has_log_path(zbsd_handle* handle) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  return cli != nullptr && cli->server.has_log_path;
}

const char* zbsd_cli_log_path(zbsd_handle* handle) {
  return zbsd_cli_require(handle, ZBSD_SINCE_LOG_PATH) ? cli_get_ctx(handle)->server.log_path : nullptr;
}

bool zbsd_cli_server_is(zbsd_handle* handle, const char* version) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  return cli != nullptr && str_ver_cmp(cli->server.version, version) >= 0;
}

bool zbsd_cli_require(zbsd_handle* handle, const char* version) {
  zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr) return false;
  if (zbsd_cli_server_is(cli, version)) return true;
  VERR_SET(cli->errp, VERR_UNIMPLEMENTED, ZBSD_UPGRADE_TEXT);
  return false;
}

verrno zbsd_cli_get_errcode(zbsd_handle* handle) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  return cli != nullptr ? cli->errp->code : VERR_FAILURE;
}

const char* zbsd_cli_get_errstr(zbsd_handle* handle) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  return cli != nullptr ? verr_info_msg(cli->errp) : INVALID_HANDLE;
}

int zbsd_cli_get_error(zbsd_handle* handle, verr_info* out) {
  const zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr) return -1;
  verr_info_copy(out, cli->errp);
  return 0;
}

int zbsd_cli_set_last_errno(zbsd_handle* handle, verrno code) {
  if (const zbsd_cli* const cli = cli_get_ctx(handle)) VERR_SET_CODE(cli->errp, code);
  return -1;
}
