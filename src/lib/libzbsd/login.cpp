// The two logins. Neither sends the password itself.
#include <cstring>

#include "libpal/basic/log.h"
#include "libpwd/secrets.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

/// As cli_request, with every step in the log under the name `step`. A reply that did not come has no fields.
zbsd_status login_request(const char* step, zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values, zbsd_fields* reply) {
  zbsd_status status = cli_send(cli, kind, values);
  PL_LOG_AS(step, LOG2_VERB, "client_send_reqest ret=%d\n", status);
  if (status != ZBSD_OK) return status;

  size_t len = 0;
  status = client_recv_response(cli, &len);
  if (status != ZBSD_OK) {
    PL_LOG_AS(step, LOG2_DBG, "client_recv_response ret=%d error: %s\n", status, zbsd_status_name(status));
    return status;
  }
  PL_LOG_AS(step, LOG2_VERB, "client_recv_response len=%zu\n", len);

  status = cli_parse_reply(cli, zbsd_kind_find(kind)->reply, reply);
  if (status == ZBSD_DATA_ERROR) PL_LOG_AS(step, LOG2_VERB, "attrmsg_parse ret=%d\n", -1);
  return status;
}

/// Fetches the certificate and makes the connection's login key of it.
zbsd_status cli_init2(zbsd_cli* cli, const char* user, const char* password) {
  zbsd_fields reply;
  const zbsd_status status = login_request(__func__, cli, ZBSD_REQ_INIT2, {user, LIBPWD_KEY_VERSION}, &reply);
  if (status != ZBSD_OK) return status;

  const int version = static_cast<int>(reply.number());
  const char* cert = reply.text();
  if (std::strlen(cert) >= LIBPWD_CERT_SIZE) cert = "";
  libpwd_build_key(user, password, version, cert, cli->login_key, sizeof cli->login_key);
  return ZBSD_OK;
}

}  // namespace

zbsd_status cli_init1(zbsd_cli* cli, const char* user, const char* password) {
  char digest[LIBPWD_DIGEST_SIZE];
  libpwd_digest(password, digest, sizeof digest);

  zbsd_fields reply{};
  const zbsd_status status = login_request(__func__, cli, ZBSD_REQ_INIT1, {user, digest}, &reply);
  // The refusal of the probe may be the only place where a server that wants a key tells its kind of system.
  if (const attrmsg* const os_type = reply.table[ZBSD_OUTCOME_FIELDS]) {
    cli->os_type = static_cast<int32_t>(attr_integer(os_type));
  }
  return status;
}

zbsd_status cli_init3(zbsd_cli* cli, const char* user, const char* password) {
  zbsd_fields reply;
  const zbsd_status status = cli_init2(cli, user, password);
  return status == ZBSD_OK ? login_request(__func__, cli, ZBSD_REQ_INIT3, {cli->login_key}, &reply) : status;
}

zbsd_status zbsd_login(zbsd_cli* cli, const char* user, const char* password) {
  const zbsd_status probe = cli_init1(cli, LIBPWD_PROBE_USER, "");
  if (probe != ZBSD_SERVER_ERROR || cli->server_errno != ZBSD_LOGIN_REFUSED) return probe;
  return cli->protocol_version == ZBSD_PROTOCOL_VERSION ? cli_init1(cli, user, password)
                                                        : cli_init3(cli, user, password);
}
