// From a URL to a connection that is ready for requests.
#include <cstring>

#include "libnet/tcp.h"
#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/key_value.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libpal/utils/check.h"
#include "libzbsd/connection.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

constexpr uint16_t PLAIN_PORT = 6688;
constexpr uint16_t TLS_PORT = 6686;
constexpr int SOCKET_BUFFER_SIZE = 0x200000;
constexpr char DEFAULT_CODEC[] = "lz4";

constexpr int DEFAULT_CONNECT_TIMEOUT_S = 6;
constexpr int DEFAULT_READ_TIMEOUT_S = 15;
constexpr int DEFAULT_WRITE_TIMEOUT_S = 8;
constexpr int MAX_TIMEOUT_S = 600;

int timeout_ms(const char* url, const char* key, const char* name, int fallback_s) {
  return 1000 * var_int_check(url_get_query_int(url, key, fallback_s), name, 1, MAX_TIMEOUT_S, fallback_s);
}

/// The transport has no use for the credentials, and what it is not given it cannot log.
std::string stream_url(url_info info) {
  info.user = info.passwd = "";
  // Behind a port, a path like "x/a@b" would make "host:port" read as credentials, and "b" as the host.
  info.path = "/";
  char text[PL_MAX_URL];
  return url_fmt(&info, text);
}

bool open_stream(zbsd_cli* cli, const char* url, const url_info& info, const net_cancel* cancel) {
  const sock_cli_opt opt{
      .connect_timeout_ms = timeout_ms(url, "connect_timeout", "conn_timeout", DEFAULT_CONNECT_TIMEOUT_S),
      .buffer_size = SOCKET_BUFFER_SIZE,
      .cancel = cancel,
  };
  cli->conn.type = NET_TCP_TYPE;
  cli->conn.read_timeout_ms = timeout_ms(url, "read_timeout", "read_timeout", DEFAULT_READ_TIMEOUT_S);
  cli->conn.cancel = cli->retry_cancel = cancel;
  cli->write_timeout_ms = timeout_ms(url, "write_timeout", "write_timeout", DEFAULT_WRITE_TIMEOUT_S);
  cli->url = stream_url(info);

  cli->stream_open = net_open3(&cli->conn, cli->url.c_str(), &opt, cli->errp) == 0;
  if (!cli->stream_open) PL_LOG(LOG2_VERB, "connect ip=%s port=%d failed\n", info.host, info.port);
  return cli->stream_open;
}

zbsd_status log_in(zbsd_cli* cli) {
  const zbsd_status status = zbsd_login(cli, cli->user.c_str(), cli->password.c_str());
  if (status != ZBSD_OK) PL_LOG(LOG2_VERB, "cli_init ret=%d\n", status);
  return status;
}

zbsd_status agree_on_codec(zbsd_cli* cli, const char* url) {
  // An over-long name must fail as an unknown one, and not shrink to an empty one.
  const os_text name{url_get_query_dup(url, "pack", DEFAULT_CODEC)};
  if (!name) return ZBSD_MEMORY_ERROR;
  return cli_file_ioctl(cli, 0, ZBSD_IOCTL_SET_CODEC, zbsd_text_data(name[0] != '\0' ? name.get() : DEFAULT_CODEC));
}

zbsd_status learn_server_facts(zbsd_cli* cli) {
  char info[ZBSD_INFO_SIZE];
  if (const zbsd_status status = cli_info(cli, info); status != ZBSD_OK) return status;

  zbsd_server_facts& server = cli->server;
  char platform[64] = "";
  str_kv_get_bracket_val(info, "ver", server.version, sizeof server.version);
  str_kv_get_bracket_val(info, "plat", platform, sizeof platform);
  str_kv_get_bracket_val(info, "log_file", server.log_path, sizeof server.log_path);
  server.has_stat2 = zbsd_cli_server_is(cli, ZBSD_SINCE_STAT2);
  server.has_pread = zbsd_cli_server_is(cli, ZBSD_SINCE_PREAD);
  server.has_log_path = zbsd_cli_server_is(cli, ZBSD_SINCE_LOG_PATH);
  server.windows = std::strcmp(platform, "windows") == 0;
  return ZBSD_OK;
}

int ping(void* arg) {
  auto* const cli = static_cast<zbsd_cli*>(arg);
  const zbsd_status status = cli_file_ioctl(cli, 0, ZBSD_IOCTL_PING, {});
  // A server that does not know the command has still made the round trip.
  const bool refused = status == ZBSD_SERVER_ERROR && sv_contains(cli->server_text, "unsupported");
  return zbsd_cli_set_last_error(cli, refused ? ZBSD_OK : status);
}

bool choose_block_size(zbsd_cli* cli) {
  double rtt_ms = 0;
  const int size = net_measure_rtt(ping, cli, &rtt_ms);
  if (size < 0) return false;
  PL_LOG(LOG2_DBG, "net_measure_rtt_bs=%d rtt_ms=%0.2f\n", size, rtt_ms);
  cli->block_size = size;
  return true;
}

zbsd_cli* zbsd_cli_connect3_imp(const char* url, const net_cancel* cancel, bool login, char* scratch, verr_info* errp) {
  PL_ASSERT(errp != nullptr, "errp!=NULL");
  url_info info;
  if (url_parser(&info, scratch, url) != 0) {
    VERR_SET_CODE(errp, VERR_BAD_ARGUMENT);
    return nullptr;
  }
  if (info.port == 0) info.port = std::strcmp(info.protocol, "zbps") == 0 ? TLS_PORT : PLAIN_PORT;

  zbsd_cli_ptr cli{os_new<zbsd_cli>()};
  if (!cli) {
    VERR_SET_CODE(errp, VERR_OUT_OF_MEMORY);
    return nullptr;
  }
  cli->errp = errp;
  cli->user = info.user;
  cli->password = info.passwd;
  if (!open_stream(cli.get(), url, info, cancel)) return nullptr;

  zbsd_status status = login ? log_in(cli.get()) : ZBSD_OK;
  if (status == ZBSD_OK) status = agree_on_codec(cli.get(), url);
  if (status == ZBSD_OK) status = learn_server_facts(cli.get());
  if (zbsd_cli_set_last_error(cli.get(), status) != 0 || !choose_block_size(cli.get())) return nullptr;

  PL_LOG(LOG2_VERB, "ip=%s port=%d read_timeout=%d write_timeout=%d block_size=%zu  pack=[%s]\n", info.host, info.port,
         cli->conn.read_timeout_ms, cli->write_timeout_ms, cli->block_size, cli->codec.name);
  return cli.release();
}

}  // namespace

zbsd_cli* zbsd_cli_connect3(const char* url, const net_cancel* cancel, bool login, verr_info* errp) {
  char scratch[PL_MAX_URL];
  return zbsd_cli_connect3_imp(url, cancel, login, scratch, errp);
}

zbsd_cli* zbsd_cli_connect2(const char* url, const net_cancel* cancel, verr_info* errp) {
  return zbsd_cli_connect3(url, cancel, true, errp);
}

zbsd_cli* zbsd_cli_connect(const char* url, verr_info* errp) { return zbsd_cli_connect3(url, nullptr, true, errp); }

zbsd_cli* zbsd_cli_connect_no_login(const char* url, verr_info* errp) {
  return zbsd_cli_connect3(url, nullptr, false, errp);
}
