#include "libzbsd/services.h"

#include <cinttypes>
#include <cstring>

#include "libpal/string/base64.h"
#include "libpal/string/bounded.h"
#include "libpal/string/key_value.h"
#include "libpal/string/url_query.h"
#include "libzbsd/command.h"
#include "libzbsd/connection.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

using text = zbsd_command_text;

constexpr size_t SETTINGS_ANSWER_SIZE = 4096;
/// The query routines work on a whole URL, so the settings are edited behind this.
constexpr std::string_view SETTINGS_URL = "zbp://h/p?";
constexpr uint32_t OLD_HASH_LIMIT = 0x3ff;

std::string setting(const char* url, const char* key) {
  char value[PL_MAX_URL];
  return url_get_query_val(url, key, "", value, sizeof value);
}

bool encipher_credentials(const zbsd_cli* cli, char* url) {
  if (setting(url, "user").empty() || setting(url, "passwd").empty()) return true;
  for (const char* const key : {"user", "passwd"}) {
    const std::string plain = setting(url, key);
    std::string encoded(str_base64_encoded_size(plain.size()), '\0');
    libpwd_encode(plain.c_str(), cli->login_key, encoded.data(), encoded.size());
    if (url_set_query_val(url, key, encoded.c_str()) != 0) return false;
  }
  return true;
}

int disk_tool(zbsd_handle* handle, const text& arguments, char* buf, size_t size) {
  return zbsd_cli_query_text(handle, ZBSD_IOCTL2_DISK_TOOL, arguments, buf, size);
}

int session_step(zbsd_handle* handle, zbsd_ioctl2 cmd, int64_t offset, uint32_t len, char* buf, size_t size) {
  return zbsd_cli_query_text(handle, cmd, text{"%" PRId64 "\t%u", offset, len}, buf, size);
}

int exchange(zbsd_handle* handle, zbsd_ioctl2 cmd, const void* data, size_t len, void* out, size_t size) {
  size_t got = 0;
  return zbsd_cli_ioctl2(handle, cmd, data, static_cast<ssize_t>(len), out, size, &got) == 0 ? static_cast<int>(got)
                                                                                             : -1;
}

}  // namespace

int zbsd_cli_get_settings(zbsd_handle* handle, char* buf, size_t size) {
  return zbsd_cli_query_text(handle, ZBSD_IOCTL2_GET_SETTINGS, {}, buf, size);
}

int zbsd_cli_set_settings(zbsd_handle* handle, const char* settings) {
  zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr) return -1;

  char url[PL_MAX_URL];
  const bool fits =
      str_safecopy(url, sizeof url, SETTINGS_URL.data()) == 0 && str_safecat(url, sizeof url, settings) == 0;
  if (!fits || !encipher_credentials(cli, url)) return zbsd_cli_set_last_errno(cli, VERR_DATA_TOO_BIG);
  return zbsd_cli_query(cli, ZBSD_IOCTL2_SET_SETTINGS, text{"%s", url + SETTINGS_URL.size()});
}

int zbsd_cli_readonly_is_fixed(zbsd_handle* handle, bool* out) {
  *out = false;
  if (cli_get_ctx(handle) == nullptr) return -1;
  if (!zbsd_cli_server_is(handle, ZBSD_SINCE_ALLOW_SET_READONLY)) return 0;

  char settings[SETTINGS_ANSWER_SIZE];
  if (zbsd_cli_get_settings(handle, settings, sizeof settings) < 0) return -1;
  char value[32];
  *out =
      str_kv_get_val(settings, "&\r\n", "allow_set_readonly", value, sizeof value) == 0 && std::strcmp(value, "0") == 0;
  return 0;
}

int zbsd_cli_lsblk(zbsd_handle* handle, char* buf, size_t size) {
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t) { return cli_lsblk(cli, {buf, size}); });
}

int zbsd_cli_disk_scan(zbsd_handle* handle, char* buf, size_t size) {
  return disk_tool(handle, text{"--scan"}, buf, size);
}

int zbsd_cli_disk_report(zbsd_handle* handle, const char* device, char* buf, size_t size) {
  return disk_tool(handle, text{"--smart=on -j -a %s", device}, buf, size);
}

int zbsd_cli_disk_test(zbsd_handle* handle, const char* test, const char* device, char* buf, size_t size) {
  return disk_tool(handle, text{"-t force -t %s %s", test, device}, buf, size);
}

int zbsd_cli_disk_test_abort(zbsd_handle* handle, const char* device, char* buf, size_t size) {
  return disk_tool(handle, text{"-X %s", device}, buf, size);
}

int zbsd_cli_tool_command(zbsd_handle* handle, const char* command, char* buf, size_t size) {
  return zbsd_cli_query_text(handle, ZBSD_IOCTL2_TOOL_COMMAND, text{"%s", command}, buf, size);
}

int zbsd_cli_hash_start(zbsd_file* file, uint32_t first, uint32_t second, uint32_t third, const char* argument) {
  if (!zbsd_cli_require(file, first > OLD_HASH_LIMIT ? ZBSD_SINCE_HASH_LIMIT : ZBSD_SINCE_HASH)) return -1;
  return zbsd_cli_query(file, ZBSD_IOCTL2_HASH_START,
                        text{"%" PRIx64 "\t%u\t%u\t%u\t%s", file->fd, first, second, third, argument});
}

int zbsd_cli_hash_step(zbsd_handle* handle, int64_t offset, uint32_t len, char* buf, size_t size) {
  return session_step(handle, ZBSD_IOCTL2_HASH_STEP, offset, len, buf, size);
}

int zbsd_cli_hash_result(zbsd_handle* handle, uint32_t number, char* buf, size_t size) {
  return zbsd_cli_query_text(handle, ZBSD_IOCTL2_HASH_RESULT, text{"%u", number}, buf, size);
}

int zbsd_cli_hash_result2(zbsd_handle* handle, char* buf, size_t size) {
  if (!zbsd_cli_require(handle, ZBSD_SINCE_HASH_RESULT2)) return -1;
  return zbsd_cli_query_text(handle, ZBSD_IOCTL2_HASH_RESULT2, {}, buf, size);
}

int zbsd_cli_hash_limit(zbsd_handle* handle, uint64_t* out) {
  if (cli_get_ctx(handle) == nullptr) return -1;
  *out = OLD_HASH_LIMIT;
  if (!zbsd_cli_server_is(handle, ZBSD_SINCE_HASH_LIMIT)) return 0;
  return zbsd_cli_query_number(handle, ZBSD_IOCTL2_HASH_LIMIT, {}, 16, out);
}

int zbsd_cli_block_count_start(zbsd_file* file, int first, uint32_t second, int third, const char* argument) {
  if (!zbsd_cli_require(file, ZBSD_SINCE_BLOCK_COUNT)) return -1;
  return zbsd_cli_query(file, ZBSD_IOCTL2_BLOCK_COUNT_START,
                        text{"%" PRIx64 "\t%d\t%u\t%d\t%s", file->fd, first, second, third, argument});
}

int zbsd_cli_block_count_step(zbsd_handle* handle, int64_t offset, uint32_t len, char* buf, size_t size) {
  return session_step(handle, ZBSD_IOCTL2_BLOCK_COUNT_STEP, offset, len, buf, size);
}

int zbsd_cli_session_set(zbsd_file* file, uint32_t first, uint32_t second) {
  if (cli_get_ctx(file) == nullptr) return -1;
  if (!zbsd_cli_server_is(file, ZBSD_SINCE_BLOCK_COUNT)) return 0;
  return zbsd_cli_query(file, ZBSD_IOCTL2_SESSION_SET, text{"%" PRIx64 "\t%u\t%u", file->fd, first, second});
}

int zbsd_cli_server_op(zbsd_handle* handle) { return zbsd_cli_command(cli_get_ctx(handle), ZBSD_IOCTL_SERVER_OP); }

int zbsd_cli_exchange(zbsd_handle* handle, const void* data, size_t len, void* out, size_t size) {
  return exchange(handle, ZBSD_IOCTL2_EXCHANGE, data, len, out, size);
}

int zbsd_cli_exchange2(zbsd_handle* handle, const void* data, size_t len, void* out, size_t size) {
  return exchange(handle, ZBSD_IOCTL2_EXCHANGE2, data, len, out, size);
}
