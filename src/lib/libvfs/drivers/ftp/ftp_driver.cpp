#include "libvfs/drivers/ftp/ftp_driver.h"

#include <cinttypes>

#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libvfs/drivers/ftp/facts.h"
#include "libvfs/drivers/ftp/file.h"
#include "libvfs/drivers/ftp/parse.h"

namespace {

constexpr int DEFAULT_PORT = 21;
constexpr const char* DEFAULT_USER = "anonymous";
constexpr const char* DEFAULT_PASSWORD = "zbue-ftp@example.com";

ftp_volume& volume_of(void* mount) { return *static_cast<ftp_volume*>(mount); }
ftp_file& file_of(void* file) { return *static_cast<ftp_file*>(file); }

int answer(bool worked) { return worked ? 0 : -1; }

int unsupported(const ftp_volume& volume) {
  VERR_SET_CODE(volume.err, VERR_UNSUPPORTED);
  return -1;
}

bool reach_root(ftp_volume& volume) {
  const std::optional<std::string> root = ftp_server_path(volume, "/");
  return root && ftp_converse(volume, [&](ftp_session& session) { return ftp_change_dir(session, *root, volume.err); });
}

int ftp_probe(const char* url) { return answer(sv_of(url).starts_with("ftp://")); }

void* ftp_mount(const char* url_text, const net_cancel* /*cancel*/, verr_info* err, vfs_handle* /*vol*/) {
  const parsed_url url{url_text};
  if (!url.valid || !ftp_is_one_line(url.user) || !ftp_is_one_line(url.passwd)) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "url syntax error");
    return nullptr;
  }

  os_object<ftp_volume> volume = os_make<ftp_volume>();
  if (!volume) return nullptr;
  const bool named = url.user[0] != '\0';
  volume->err = err;
  volume->account = {.host = url.host,
                     .port = url.port != 0 ? url.port : DEFAULT_PORT,
                     .user = named ? url.user : DEFAULT_USER,
                     .password = named && url.passwd[0] != '\0' ? url.passwd : DEFAULT_PASSWORD};
  volume->root = url.path[0] != '\0' ? url.path : "/";
  return reach_root(*volume) ? volume.release() : nullptr;
}

int ftp_umount(void* mount) {
  os_delete(&volume_of(mount));
  return 0;
}

int ftp_statfs(void* mount, os_volume_info* out) {
  *out = plain_volume_info("ftp", 0);
  // A server that limits connections would refuse the probe, and the heartbeat would unmount under the transfer.
  return answer(ftp_is_transferring(volume_of(mount)) || reach_root(volume_of(mount)));
}

int ftp_get_readonly(void* /*mount*/, int* out) {
  *out = 0;
  return 0;
}

void* ftp_open2(void* mount, const char* path, pl_oflags flags, uint32_t /*mode*/) {
  const std::optional<std::string> server_path = ftp_server_path(volume_of(mount), path);
  return server_path ? ftp_file_open(volume_of(mount), *server_path, flags).release() : nullptr;
}

std::optional<pl_oflags> portable_flags(os_file_flags flags) {
  switch (flags) {
    case OS_FILE_READ: return PL_O_RDONLY;
    case OS_FILE_WRITE: return PL_O_WRONLY | PL_O_CREAT;
    case OS_FILE_WRITE | OS_FILE_APPEND: return PL_O_WRONLY | PL_O_CREAT | PL_O_APPEND;
    default: return std::nullopt;
  }
}

/// For callers of the library, whose path may end in "?offset=N". Names from the kernel come through ftp_open2.
void* ftp_open(void* mount, const char* path, os_file_flags flags) {
  const std::optional<pl_oflags> portable = portable_flags(flags);
  if (!portable) {
    PL_LOG(LOG2_ERR, "oflag=%d not spport\n", flags);
    unsupported(volume_of(mount));
    return nullptr;
  }

  const sv_halves parts = sv_cut(path, '?');
  void* const file = ftp_open2(mount, std::string{parts.before}.c_str(), *portable, 0);
  if (file != nullptr && parts.found && flags == OS_FILE_READ) {
    file_of(file).position = url_get_query_int64(std::string{parts.after}.c_str(), "offset", 0);
    PL_LOG(LOG2_DBG, "offset=%" PRId64 "\n", file_of(file).position);
  }
  return file;
}

int ftp_complete(void* file) { return answer(ftp_finish(file_of(file))); }

int ftp_close(void* file) {
  const os_object<ftp_file> owner{&file_of(file)};
  return ftp_complete(file);
}

ssize_t ftp_read_slot(void* file, void* data, size_t size, int64_t offset) {
  return ftp_read(file_of(file), {static_cast<char*>(data), size}, offset);
}

ssize_t ftp_write_slot(void* file, const void* data, size_t size, int64_t offset) {
  return ftp_write(file_of(file), {static_cast<const char*>(data), size}, offset);
}

int64_t ftp_lseek(void* file, int64_t /*offset*/, int /*whence*/) {
  PL_LOG(LOG2_ERR, "ftp not support\n");
  return unsupported(file_of(file).volume);
}

int read_status(ftp_volume& volume, const std::string& path, os_file_stat* out) {
  const std::optional<plain_entry> entry = ftp_status(volume, path);
  if (entry) *out = plain_status(*entry, path);
  return answer(entry.has_value());
}

int ftp_fstat(void* file, os_file_stat* out) { return read_status(file_of(file).volume, file_of(file).path, out); }

void* ftp_opendir(void* mount, const char* path, const char* /*pattern*/) {
  ftp_volume& volume = volume_of(mount);
  const std::optional<std::string> server_path = ftp_server_path(volume, path);
  if (!server_path) return nullptr;
  std::optional<std::vector<plain_entry>> entries = ftp_list(volume, *server_path);
  return entries ? plain_listing_new(*server_path, std::move(*entries), volume.err) : nullptr;
}

bool ask_working_dir(const ftp_volume& volume, ftp_session& session, const vfs_buffer_record& out) {
  // Each control connection has a working directory of its own.
  if (!volume.working_dir.empty() && !ftp_change_dir(session, volume.working_dir, volume.err)) return false;
  if (ftp_cmd(session, "PWD") != FTP_PATH_NAME) {
    PL_LOG(LOG2_ERR, "ftp_cmd PWD ret=%d error\n", session.code);
    return ftp_failed(session, volume.err);
  }
  PL_LOG(LOG2_DBG, "str=%s\n", session.reply.back().c_str());
  const std::optional<std::string> dir = ftp_parse_quoted_path(session.reply.back());
  if (dir && str_safecopy(out.buf, out.size, dir->c_str()) == 0) return true;
  VERR_SET_CODE(volume.err, dir ? VERR_BUFFER_TOO_SMALL : VERR_NET_PROTOCOL);
  return false;
}

int get_working_dir(ftp_volume& volume, const vfs_buffer_record& out) {
  return answer(ftp_converse(volume, [&](ftp_session& session) { return ask_working_dir(volume, session, out); }));
}

int set_working_dir(ftp_volume& volume, const std::string& dir) {
  const bool relative = !dir.starts_with('/') && !volume.working_dir.empty();
  const std::string target = relative ? volume.working_dir + '/' + dir : dir;
  if (!ftp_converse(volume, [&](ftp_session& session) { return ftp_change_dir(session, target, volume.err); }))
    return -1;
  volume.working_dir = target;
  return 0;
}

int make_dir(ftp_volume& volume, const std::string& path, bool may_exist) {
  const bool made = ftp_converse(volume, [&](ftp_session& session) {
    return ftp_cmd(session, "MKD %s", path.c_str()) == FTP_PATH_NAME || ftp_failed(session, volume.err);
  });
  if (made || volume.err->code != VERR_NO_ACCESS) return answer(made);

  // The server refuses a name that is taken as it refuses one that is forbidden.
  const verr_info refusal = *volume.err;
  const std::optional<plain_entry> existing = ftp_describe(volume, path);
  verr_info_copy(volume.err, &refusal);
  if (existing) VERR_SET_CODE(volume.err, VERR_EXISTS);
  return answer(existing && existing->is_dir && may_exist);
}

int path_command(ftp_volume& volume, vfs_cmd cmd, const std::string& path, const vfs_record& record) {
  switch (cmd) {
    case VFS_CMD_STAT:
    case VFS_CMD_LSTAT: return read_status(volume, path, std::get<vfs_stat_record>(record).out);
    case VFS_CMD_STATVFS: *std::get<vfs_statvfs_record>(record).out = plain_statvfs(0); return 0;
    case VFS_CMD_MKDIR: return make_dir(volume, path, /*may_exist=*/false);
    case VFS_CMD_MKDIR_DEFAULT: return make_dir(volume, path, /*may_exist=*/true);
    case VFS_CMD_TRUNCATE: return answer(ftp_truncate(volume, path, std::get<vfs_truncate_record>(record).length));
    case VFS_CMD_ACCESS: {
      os_file_stat status;
      if (read_status(volume, path, &status) != 0) return -1;
      return plain_access(status, std::get<vfs_value_record>(record).value, /*writable=*/true, volume.err);
    }
    default: return unsupported(volume);
  }
}

int ftp_pwd(void* context, vfs_cmd cmd, const vfs_record& record) {
  if (vfs_cmd_is_per_file(cmd)) return unsupported(file_of(context).volume);
  ftp_volume& volume = volume_of(context);
  switch (cmd) {
    case VFS_CMD_ACTIVE_TIME: *std::get<vfs_time_record>(record).ms = volume.active_ms; return 0;
    case VFS_CMD_GETCWD: return get_working_dir(volume, std::get<vfs_buffer_record>(record));
    case VFS_CMD_SETCWD: return set_working_dir(volume, vfs_record_path(record));
    case VFS_CMD_OS_TYPE:
      // The system is a guess, which the failure owns up to.
      *std::get<vfs_int_record>(record).out = VFS_OS_WINDOWS;
      return unsupported(volume);
    default: break;
  }

  const char* const path = vfs_record_path(record);
  if (path == nullptr) return unsupported(volume);
  const std::optional<std::string> server_path = ftp_server_path(volume, path);
  return server_path ? path_command(volume, cmd, *server_path, record) : -1;
}

}  // namespace

constexpr vfs_drv ftp_driver{
    .type = VFS_DRV_FTP,
    .name = "ftp",
    .probe = ftp_probe,
    .mount = ftp_mount,
    .umount = ftp_umount,
    .statfs = ftp_statfs,
    .get_readonly = ftp_get_readonly,
    .open = ftp_open,
    .open2 = ftp_open2,
    .close = ftp_close,
    .read = ftp_read_slot,
    .write = ftp_write_slot,
    .finish = ftp_complete,
    .fsync = ftp_complete,
    .lseek = ftp_lseek,
    .fstat = ftp_fstat,
    .opendir = ftp_opendir,
    .readdir = plain_readdir,
    .seekdir = plain_seekdir,
    .telldir = plain_telldir,
    .closedir = plain_closedir,
    .ioctl = ftp_pwd,
};
