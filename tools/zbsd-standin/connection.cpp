#include "zbsd-standin/connection.h"

#include <algorithm>
#include <climits>

#include "libssl/server.h"
#include "libzbsd/frame.h"
#include "zbsd-standin/exchange.h"

namespace {

/// Any version byte but the first makes a client log in with a key.
constexpr uint8_t KEY_LOGIN_VERSION = 2;
constexpr int HANDSHAKE_TIMEOUT_MS = 15000;

constexpr struct handler {
  zbsd_req_kind kind;
  void (*serve)(exchange&);
  const char* since;  ///< Null when every version has it.
} handlers[] = {
    {ZBSD_REQ_INIT1, serve_password_login},
    {ZBSD_REQ_INIT2, serve_certificate},
    {ZBSD_REQ_INIT3, serve_key_login},
    {ZBSD_REQ_INFO, serve_info},
    {ZBSD_REQ_LSBLK, serve_lsblk},
    {ZBSD_REQ_STATFS, serve_statfs},
    {ZBSD_REQ_STAT, serve_stat},
    {ZBSD_REQ_STAT2, serve_stat, ZBSD_SINCE_STAT2},
    {ZBSD_REQ_LSTAT, serve_stat},
    {ZBSD_REQ_FSTAT, serve_stat},
    {ZBSD_REQ_FSTAT2, serve_stat, ZBSD_SINCE_STAT2},
    {ZBSD_REQ_SETXATTR, serve_setxattr},
    {ZBSD_REQ_OPEN, serve_open},
    {ZBSD_REQ_OPEN2, serve_open},
    {ZBSD_REQ_WOPEN, serve_open},
    {ZBSD_REQ_CLOSE, serve_close},
    {ZBSD_REQ_READ, serve_read},
    {ZBSD_REQ_PREAD, serve_read, ZBSD_SINCE_PREAD},
    {ZBSD_REQ_WRITE, serve_write},
    {ZBSD_REQ_PWRITE, serve_write, ZBSD_SINCE_PREAD},
    {ZBSD_REQ_FSYNC, serve_fsync},
    {ZBSD_REQ_SEEK, serve_seek},
    {ZBSD_REQ_FTRUNCATE, serve_ftruncate},
    {ZBSD_REQ_EXTENTS, serve_extents},
    {ZBSD_REQ_FUTIME, serve_futime},
    {ZBSD_REQ_FUTIME2, serve_futime, ZBSD_SINCE_STAT2},
    {ZBSD_REQ_FLOCK, serve_flock},
    {ZBSD_REQ_OPENDIR, serve_opendir},
    {ZBSD_REQ_READDIR, serve_readdir},
    {ZBSD_REQ_READDIR2, serve_readdir, ZBSD_SINCE_STAT2},
    {ZBSD_REQ_CLOSEDIR, serve_closedir},
    {ZBSD_REQ_FILE_IOCTL, serve_command},
    {ZBSD_REQ_IOCTL2, serve_query},
};

bool is_login(zbsd_req_kind kind) { return kind == ZBSD_REQ_INIT1 || kind == ZBSD_REQ_INIT2 || kind == ZBSD_REQ_INIT3; }

bool has_every_attribute(const zbsd_kind& kind, const attrmsg* root, zbsd_fields* fields) {
  pack_parse(kind.request, fields->table, attr_children(root));
  return std::count(fields->table, fields->table + kind.request.size(), nullptr) == 0;
}

/// Leaves the reply in the session's context.
void serve_request(session& peer, const zbsd_kind& kind, const attrmsg* root) {
  exchange x{peer, kind};
  const handler* const found = std::ranges::find(handlers, kind.kind, &handler::kind);
  if (!peer.logged_in && !is_login(kind.kind)) return x.fail(VERR_LOGIN_FAILED, "not logged in");
  if (found == std::end(handlers) || (found->since != nullptr && !peer.options.has(found->since))) {
    return x.fail_as_unsupported();
  }
  has_every_attribute(kind, root, &x.in) ? found->serve(x) : x.fail(VERR_BAD_ARGUMENT, "malformed request");
}

void serve_requests(net_conn* conn, session& peer) {
  const uint8_t version = peer.options.key_login ? KEY_LOGIN_VERSION : ZBSD_PROTOCOL_VERSION;
  zbsd_frame_buf request;
  while (zbsd_frame_read(conn, &request) == ZBSD_OK) {
    const zbsd_kind* const kind = zbsd_kind_find(request.head.kind);
    if (kind == nullptr || kind->kind == ZBSD_REQ_EXIT) {
      peer.ctx->resumable = false;
      return;
    }

    serve_request(peer, *kind, request.root());
    context& ctx = *peer.ctx;
    ++ctx.request_count;
    if (!zbsd_frame_write(conn, version, ctx.reply_kind, ctx.reply.head, attr_padded_len(ctx.reply.head))) return;
  }
}

}  // namespace

void serve_connection(os_socket socket, const standin_options& options, ssl_srv_conf* tls) {
  net_conn conn{.type = NET_TCP_TYPE, .handle = {.socket = socket}, .read_timeout_ms = HANDSHAKE_TIMEOUT_MS};
  const scope_exit close{[&] { net_close(&conn); }};
  if (tls != nullptr) {
    conn.tls = ssl_srv_new(tls, &conn);
    if (conn.tls == nullptr) return;
  }
  // A client may be idle for as long as it likes, and a blocking read saves two system calls for each request.
  conn.read_timeout_ms = INT_MAX;
  os_socket_ctrl(socket, OS_SOCKET_CTRL_SET_BLOCK, 1);

  session peer{.options = options, .socket_fd = os_socket_fd(socket), .scratch = os_alloc_array<char>(MAX_DATA_SIZE)};
  if (!peer.scratch) return;
  peer.ctx = context_registry::start(peer.socket_fd);
  serve_requests(&conn, peer);
  context_registry::release(std::move(peer.ctx));
}
