#include "libzbsd/requests.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/os/file_flags.h"
#include "libpal/string/bounded.h"
#include "libpal/string/escape.h"
#include "libzbsd/reply_text.h"
#include "libzbsd/transport.h"

namespace {

/// For the kinds whose reply is one number.
template <typename T>
zbsd_status request_number(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values, T* out) {
  zbsd_fields reply;
  const zbsd_status status = cli_request(cli, kind, values, &reply);
  if (status == ZBSD_OK) *out = static_cast<T>(reply.number());
  return status;
}

/// For the kinds whose reply says how many of `len` bytes were written.
zbsd_status request_count(zbsd_cli* cli, zbsd_req_kind kind, zbsd_values values, size_t len, size_t* out) {
  int64_t count = 0;
  if (const zbsd_status status = request_number(cli, kind, values, &count); status != ZBSD_OK) return status;
  if (count < 0 || std::cmp_greater(count, len)) return ZBSD_DATA_ERROR;
  *out = count;
  return ZBSD_OK;
}

zbsd_status request_text(zbsd_cli* cli, zbsd_req_kind kind, std::span<char> out) {
  zbsd_fields reply;
  const zbsd_status status = cli_request(cli, kind, {""}, &reply);
  if (status == ZBSD_OK) str_safecopy(out.data(), out.size(), reply.text());
  return status;
}

void read_stat(zbsd_fields* reply, bool second_generation, os_file_stat* out) {
  *out = {};
  for (uint32_t* const field : {&out->type, &out->mode, &out->uid, &out->gid}) *field = reply->number();
  out->size = reply->number();
  for (os_timespec* const time : {&out->atime, &out->mtime, &out->ctime}) time->sec = reply->number();
  if (!second_generation) return;

  for (os_timespec* const time : {&out->atime, &out->mtime, &out->ctime}) time->nsec = reply->number();
  for (uint64_t* const field : {&out->nlink, &out->dev, &out->rdev, &out->ino, &out->blksize, &out->blocks}) {
    *field = reply->number();
  }
}

zbsd_status request_stat(zbsd_cli* cli, zbsd_req_kind kind, zbsd_value target, std::string_view path,
                         os_file_stat* out) {
  const bool second_generation = cli->server.has_stat2;
  const zbsd_layout policy = zbsd_kind_find(second_generation ? ZBSD_REQ_STAT2 : ZBSD_REQ_STAT)->reply;
  zbsd_fields reply;
  zbsd_status status = cli_send(cli, kind, {target});
  if (status == ZBSD_OK) status = cli_receive(cli, policy, &reply);
  if (status != ZBSD_OK) return status;

  read_stat(&reply, second_generation, out);
  if (!second_generation) zbsd_complete_old_stat(path, {}, out);
  return ZBSD_OK;
}

zbsd_status unpack(zbsd_cli* cli, std::string_view packed, std::span<char> out, size_t* len) {
  const int plain_len = zcomp_decompress(&cli->codec, packed.data(), packed.size(), out.data(), out.size());
  if (plain_len < 0) {
    PL_LOG(LOG2_DBG, "sdcomp_unpack pack_len=%zu buf_len=%zu ret=%d\n", packed.size(), out.size(), plain_len);
    return ZBSD_UNPACK_ERROR;
  }
  *len = plain_len;
  return ZBSD_OK;
}

zbsd_status copy_packed(std::string_view packed, std::span<char> out, size_t* len) {
  if (packed.size() > out.size()) {
    PL_LOG(LOG2_DBG, "pack_len=%zu > 2*len=%zu\n", packed.size(), out.size());
    return ZBSD_UNPACK_ERROR;
  }
  *len = packed.copy(out.data(), packed.size());
  return ZBSD_OK;
}

zbsd_status use_codec(zbsd_cli* cli, std::string_view name) {
  zcomp_ctx* const codec = &cli->codec;
  zbsd_copy_text(name, codec->name);
  if (zcomp_ctx_init(codec) == 0) return ZBSD_OK;
  PL_LOG(LOG2_DBG, "cli_ioctl_imp ret=%d\n", ZBSD_CODEC_ERROR);
  return ZBSD_CODEC_ERROR;
}

}  // namespace

zbsd_status cli_exit(zbsd_cli* cli) { return cli_send(cli, ZBSD_REQ_EXIT, {}); }

zbsd_status cli_info(zbsd_cli* cli, std::span<char> out) { return request_text(cli, ZBSD_REQ_INFO, out); }

zbsd_status cli_lsblk(zbsd_cli* cli, std::span<char> out) { return request_text(cli, ZBSD_REQ_LSBLK, out); }

zbsd_status cli_statfs(zbsd_cli* cli, const char* path, os_volume_info* out) {
  zbsd_fields reply;
  if (const zbsd_status status = cli_request(cli, ZBSD_REQ_STATFS, {path}, &reply); status != ZBSD_OK) return status;

  *out = {};
  for (uint32_t* const field : {&out->flags, &out->name_len}) *field = reply.number();
  for (uint64_t* const field : {&out->avail_bytes, &out->free_bytes, &out->total_bytes}) *field = reply.number();
  zbsd_copy_text(reply.bytes(), out->fs_name);
  zbsd_copy_text(reply.bytes(), out->vol_name);
  return ZBSD_OK;
}

zbsd_status cli_stat_get(zbsd_cli* cli, const char* path, bool follow_link, os_file_stat* out) {
  const zbsd_req_kind stat_kind = cli->server.has_stat2 ? ZBSD_REQ_STAT2 : ZBSD_REQ_STAT;
  return request_stat(cli, follow_link ? stat_kind : ZBSD_REQ_LSTAT, path, path, out);
}

zbsd_status cli_fstat(zbsd_cli* cli, uint64_t fd, std::string_view path, os_file_stat* out) {
  return request_stat(cli, cli->server.has_stat2 ? ZBSD_REQ_FSTAT2 : ZBSD_REQ_FSTAT, fd, path, out);
}

zbsd_status cli_setxattr(zbsd_cli* cli, const char* path, const char* name, std::string_view value, int flags) {
  return cli_request(cli, ZBSD_REQ_SETXATTR, {path, name, flags, value.size(), zbsd_plain{value}});
}

zbsd_status cli_open(zbsd_cli* cli, const char* path, uint32_t mode, uint64_t* fd) {
  char escaped[PL_MAX_PATH];
  if ((mode & OS_FILE_STREAM_PATH) != 0) {
    str_escape_tab_zz_buf(path, 0, escaped, sizeof escaped);
    if (std::string_view{escaped} == R"(\0\0)") return ZBSD_EMPTY_PATH;
    path = escaped;
  }
  PL_LOG(LOG2_VERB, "%s mode=%" PRIu32 "\n", path, mode);
  return request_number(cli, ZBSD_REQ_OPEN, {path, mode}, fd);
}

zbsd_status cli_open2(zbsd_cli* cli, const char* path, uint32_t flag, uint32_t mode, uint64_t* fd) {
  return request_number(cli, ZBSD_REQ_OPEN2, {path, flag, mode}, fd);
}

zbsd_status cli_wopen(zbsd_cli* cli, const char* path, const zbsd_wopen_args& args, uint64_t* fd) {
  return request_number(
      cli, ZBSD_REQ_WOPEN,
      {path, args.desire_access, args.share_mode, "", args.creat_disp, args.flag_attrib, args.temp_handle}, fd);
}

zbsd_status cli_close(zbsd_cli* cli, uint64_t fd) { return cli_request(cli, ZBSD_REQ_CLOSE, {fd}); }

zbsd_status cli_fsync(zbsd_cli* cli, uint64_t fd) { return cli_request(cli, ZBSD_REQ_FSYNC, {fd}); }

zbsd_status cli_seek(zbsd_cli* cli, uint64_t fd, int64_t offset, int whence, int64_t* position) {
  const zbsd_status status = request_number(cli, ZBSD_REQ_SEEK, {fd, offset, whence}, position);
  return status == ZBSD_OK && *position < 0 ? ZBSD_DATA_ERROR : status;
}

zbsd_status cli_ftruncate(zbsd_cli* cli, uint64_t fd, int64_t length) {
  return cli_request(cli, ZBSD_REQ_FTRUNCATE, {fd, length});
}

zbsd_status cli_extents(zbsd_cli* cli, uint64_t fd, os_file_info* out) {
  zbsd_fields reply;
  if (const zbsd_status status = cli_request(cli, ZBSD_REQ_EXTENTS, {fd}, &reply); status != ZBSD_OK) return status;

  out->type = reply.number();
  out->size = reply.number();
  out->offset = reply.number();
  out->block_size = reply.number();
  zbsd_copy_text(reply.bytes(), out->model);
  return ZBSD_OK;
}

zbsd_status cli_futime(zbsd_cli* cli, uint64_t fd, const os_file_times& times) {
  const auto& [access, write, create] = times;
  return cli_request(cli, cli->server.has_stat2 ? ZBSD_REQ_FUTIME2 : ZBSD_REQ_FUTIME,
                     {fd, access.sec, write.sec, create.sec, access.nsec, write.nsec, create.nsec});
}

zbsd_status cli_flock(zbsd_cli* cli, uint64_t fd, const os_file_range& lock) {
  return cli_request(cli, ZBSD_REQ_FLOCK, {fd, lock.kind, lock.offset, lock.length});
}

zbsd_status cli_read_imp(zbsd_cli* cli, uint64_t fd, char* buf, size_t len, int64_t offset, size_t* got,
                         size_t* packed_len) {
  const zbsd_req_kind kind = offset == ZBSD_AT_POSITION ? ZBSD_REQ_READ : ZBSD_REQ_PREAD;
  zbsd_fields reply;
  if (const zbsd_status status = cli_request(cli, kind, {fd, len, offset}, &reply); status != ZBSD_OK) return status;

  const int64_t plain_len = reply.number();
  [[maybe_unused]] const int64_t flags = reply.number();
  const std::string_view packed = reply.bytes();
  if (packed_len != nullptr) {
    if (plain_len < 0 || std::cmp_greater(plain_len, len)) return ZBSD_DATA_ERROR;
    *got = plain_len;
    return copy_packed(packed, {buf, 2 * len}, packed_len);
  }
  const zbsd_status status = unpack(cli, packed, {buf, len}, got);
  return status == ZBSD_OK && std::cmp_not_equal(*got, plain_len) ? ZBSD_DATA_ERROR : status;
}

zbsd_status cli_write_imp(zbsd_cli* cli, uint64_t fd, std::string_view data, bool packed, size_t len, int64_t offset,
                          size_t* written) {
  constexpr int NO_FLAGS = 0;
  const zbsd_value value = packed ? zbsd_value{data} : zbsd_value{zbsd_plain{data}};
  if (offset == ZBSD_AT_POSITION) return request_count(cli, ZBSD_REQ_WRITE, {fd, NO_FLAGS, len, value}, len, written);
  return request_count(cli, ZBSD_REQ_PWRITE, {fd, NO_FLAGS, len, offset, value}, len, written);
}

zbsd_status cli_pwritex(zbsd_cli* cli, uint64_t fd, uint32_t mode, size_t len, int64_t offset, size_t* written) {
  return request_count(cli, ZBSD_REQ_PWRITEX, {fd, mode, len, offset}, len, written);
}

zbsd_status cli_opendir(zbsd_cli* cli, const char* path, const char* pattern, uint64_t* fd) {
  const zbsd_status status = request_number(cli, ZBSD_REQ_OPENDIR, {path, pattern != nullptr ? pattern : ""}, fd);
  if (status == ZBSD_DATA_ERROR) PL_LOG(LOG2_ERR, "[%s] error: parse data\n", path);
  return status;
}

zbsd_status cli_readdir(zbsd_cli* cli, uint64_t fd, std::span<char> buf, std::string_view* text) {
  const zbsd_req_kind kind = cli->server.has_stat2 ? ZBSD_REQ_READDIR2 : ZBSD_REQ_READDIR;
  zbsd_fields reply;
  zbsd_status status = cli_request(cli, kind, {fd, buf.size()}, &reply);
  if (status == ZBSD_SERVER_ERROR) PL_LOG(LOG2_VERB, "ctx->last_error=%d\n", cli->server_errno);
  if (status != ZBSD_OK) return status;

  // Whether a server counts a NUL in this length is not known, so only the unpacked size is trusted.
  [[maybe_unused]] const int64_t stated_len = reply.number();
  size_t len = 0;
  status = unpack(cli, reply.bytes(), buf, &len);
  *text = zbsd_text_of({buf.data(), len});
  return status;
}

zbsd_status cli_closedir(zbsd_cli* cli, uint64_t fd) { return cli_request(cli, ZBSD_REQ_CLOSEDIR, {fd}); }

zbsd_status cli_file_ioctl(zbsd_cli* cli, uint64_t fd, int32_t cmd, std::string_view data) {
  const zbsd_status status = cli_request(cli, ZBSD_REQ_FILE_IOCTL, {fd, cmd, data.size(), data});
  return status == ZBSD_OK && cmd == ZBSD_IOCTL_SET_CODEC ? use_codec(cli, data) : status;
}

zbsd_status cli_ioctl2(zbsd_cli* cli, uint64_t fd, int32_t cmd, std::string_view data, size_t out_size,
                       std::string_view* out) {
  out_size = std::min<size_t>(out_size, ATTR_MAX_LEN);
  zbsd_status status = cli_send(cli, ZBSD_REQ_IOCTL2, {fd, cmd, data, out_size});
  if (status != ZBSD_OK || cmd == ZBSD_IOCTL2_ATTACH_CTX_REPLY) return status;

  const bool resume = cli->resume.enabled;
  if (cmd >= ZBSD_IOCTL2_CTX_FIRST && cmd <= ZBSD_IOCTL2_CTX_LAST) cli->resume.enabled = false;
  zbsd_fields reply;
  status = cli_receive(cli, zbsd_kind_find(ZBSD_REQ_IOCTL2)->reply, &reply);
  cli->resume.enabled = resume;

  if (status == ZBSD_OK && out != nullptr) *out = reply.bytes().substr(0, out_size);
  return status;
}
