#include "libzbsd/path.h"

#include <algorithm>
#include <cinttypes>

#include "libpal/string/view.h"
#include "libzbsd/command.h"
#include "libzbsd/connection.h"
#include "libzbsd/reply_text.h"
#include "libzbsd/requests.h"
#include "libzbsd/transport.h"

namespace {

using text = zbsd_command_text;

/// The most that Linux allows for a value or a list of names. A server cuts its answer to the size that was asked
/// for, and does not say that it did, so the client always asks for this much.
constexpr size_t MAX_XATTR_SIZE = 0x10000;
constexpr size_t STATVFS_ANSWER_SIZE = 4096;

// A path command goes without a descriptor, whichever handle it is given.

int command(zbsd_handle* handle, zbsd_ioctl cmd, const text& data) {
  return zbsd_cli_command(cli_get_ctx(handle), cmd, data);
}

int query(zbsd_handle* handle, zbsd_ioctl2 cmd, const text& data, size_t out_size = 0,
          std::string_view* out = nullptr) {
  return zbsd_cli_query(cli_get_ctx(handle), cmd, data, out_size, out);
}

int create(zbsd_handle* handle, zbsd_ioctl cmd, const char* new_path, const text& data) {
  return zbsd_cli_check_new_name(handle, new_path) ? command(handle, cmd, data) : -1;
}

int set_times(zbsd_handle* handle, zbsd_ioctl cmd, const char* path, const os_file_times& times) {
  const auto seconds = [](const os_timespec& time) { return static_cast<uint64_t>(time.sec); };
  return command(
      handle, cmd,
      text{"%s\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%u\t%u\t%u", path, seconds(times.atime), seconds(times.mtime),
           seconds(times.ctime), times.atime.nsec, times.mtime.nsec, times.ctime.nsec});
}

int query_xattr(zbsd_handle* handle, zbsd_ioctl2 cmd, const text& data, char* buf, size_t size) {
  std::string_view answer;
  if (query(handle, cmd, data, MAX_XATTR_SIZE, &answer) != 0) return -1;
  if (size != 0) {
    if (answer.size() > size) return zbsd_cli_set_last_errno(handle, VERR_BUFFER_TOO_SMALL);
    std::ranges::copy(answer, buf);
  }
  return static_cast<int>(answer.size());
}

/// Answers the length of the text, which is never cut: one that does not fit the buffer fails.
int query_path(zbsd_handle* handle, zbsd_ioctl2 cmd, const text& data, char* buf, size_t size) {
  std::string_view answer;
  // A server cuts its answer to the size that was asked for, so one byte more tells whether it had to.
  if (query(handle, cmd, data, size + 1, &answer) != 0) return -1;
  const std::string_view path = zbsd_text_of(answer);
  return sv_store(buf, size, path) ? static_cast<int>(path.size())
                                   : zbsd_cli_set_last_errno(handle, VERR_NAME_TOO_LONG);
}

}  // namespace

int zbsd_cli_stat(zbsd_handle* handle, const char* path, os_file_stat* out) {
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t) { return cli_stat_get(cli, path, true, out); });
}

int zbsd_cli_lstat(zbsd_handle* handle, const char* path, os_file_stat* out) {
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t) { return cli_stat_get(cli, path, false, out); });
}

int zbsd_cli_statfs(zbsd_handle* handle, const char* path, os_volume_info* out) {
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t) { return cli_statfs(cli, path, out); });
}

int zbsd_cli_statvfs(zbsd_handle* handle, const char* path, os_statfs* out) {
  std::string_view answer;
  if (query(handle, ZBSD_IOCTL2_STATVFS, text{"%s", path}, STATVFS_ANSWER_SIZE, &answer) != 0) return -1;
  return zbsd_parse_statvfs(answer, out) ? 0 : zbsd_cli_set_last_error(cli_get_ctx(handle), ZBSD_DATA_ERROR);
}

int zbsd_cli_access(zbsd_handle* handle, const char* path, uint32_t mask) {
  return command(handle, ZBSD_IOCTL_ACCESS, text{"%s\t%u", path, mask});
}

int zbsd_cli_readlink(zbsd_handle* handle, const char* path, char* buf, size_t size) {
  return query_path(handle, ZBSD_IOCTL2_READLINK, text{"%s", path}, buf, size);
}

int zbsd_cli_touch(zbsd_handle* handle, const char* path) {
  return create(handle, ZBSD_IOCTL_TOUCH, path, text{"%s", path});
}

int zbsd_cli_mkdir_default(zbsd_handle* handle, const char* path) {
  return create(handle, ZBSD_IOCTL_MKDIR_DEFAULT, path, text{"%s", path});
}

int zbsd_cli_mkdir(zbsd_handle* handle, const char* path, uint32_t mode) {
  return create(handle, ZBSD_IOCTL_MKDIR, path, text{"%s\t%u", path, mode});
}

int zbsd_cli_mknod(zbsd_handle* handle, const char* path, uint32_t mode, uint64_t device) {
  return create(handle, ZBSD_IOCTL_MKNOD, path, text{"%s\t%u\t%" PRIu64, path, mode, device});
}

int zbsd_cli_mkfifo(zbsd_handle* handle, const char* path, uint32_t mode) {
  return create(handle, ZBSD_IOCTL_MKFIFO, path, text{"%s\t%u", path, mode});
}

int zbsd_cli_link(zbsd_handle* handle, const char* existing, const char* new_path) {
  return create(handle, ZBSD_IOCTL_LINK, new_path, text{"%s\t%s", new_path, existing});
}

int zbsd_cli_symlink(zbsd_handle* handle, const char* target, const char* link_path) {
  // A listing carries the target too, and a line feed in it would spoil the listing of the whole directory.
  if (sv_contains(target, '\n')) return zbsd_cli_set_last_errno(handle, VERR_BAD_ARGUMENT);
  return create(handle, ZBSD_IOCTL_SYMLINK, link_path, text{"%s\t%s", link_path, target});
}

int zbsd_cli_rename(zbsd_handle* handle, const char* from, const char* to, bool replace) {
  return create(handle, ZBSD_IOCTL_RENAME, to, text{"%s\t%s\t%d", from, to, replace});
}

int zbsd_cli_rmdir(zbsd_handle* handle, const char* path) {
  return command(handle, ZBSD_IOCTL_RMDIR, text{"%s", path});
}

int zbsd_cli_rmdir2(zbsd_handle* handle, const char* path, int flag) {
  if (!zbsd_cli_require(handle, ZBSD_SINCE_REMOVE2)) return -1;
  return command(handle, ZBSD_IOCTL_RMDIR2, text{"%s\t%d", path, flag});
}

int zbsd_cli_remove(zbsd_handle* handle, const char* path) {
  return command(handle, ZBSD_IOCTL_REMOVE, text{"%s", path});
}

int zbsd_cli_remove2(zbsd_handle* handle, const char* path, int flag) {
  if (!zbsd_cli_require(handle, ZBSD_SINCE_REMOVE2)) return -1;
  return command(handle, ZBSD_IOCTL_REMOVE2, text{"%s\t%d", path, flag});
}

int zbsd_cli_truncate(zbsd_handle* handle, const char* path, int64_t length) {
  return command(handle, ZBSD_IOCTL_TRUNCATE, text{"%s\t%" PRIi64, path, length});
}

int zbsd_cli_chmod(zbsd_handle* handle, const char* path, uint32_t mode) {
  return command(handle, ZBSD_IOCTL_CHMOD, text{"%s\t%u", path, mode});
}

int zbsd_cli_lchmod(zbsd_handle* handle, const char* path, uint32_t mode) {
  return command(handle, ZBSD_IOCTL_LCHMOD, text{"%s\t%u", path, mode});
}

int zbsd_cli_chown(zbsd_handle* handle, const char* path, uint32_t uid, uint32_t gid) {
  return command(handle, ZBSD_IOCTL_CHOWN, text{"%s\t%u\t%u", path, uid, gid});
}

int zbsd_cli_lchown(zbsd_handle* handle, const char* path, uint32_t uid, uint32_t gid) {
  return command(handle, ZBSD_IOCTL_LCHOWN, text{"%s\t%u\t%u", path, uid, gid});
}

int zbsd_cli_utimens(zbsd_handle* handle, const char* path, const os_file_times* times) {
  return set_times(handle, ZBSD_IOCTL_UTIMENS, path, *times);
}

int zbsd_cli_lutimens(zbsd_handle* handle, const char* path, const os_file_times* times) {
  return set_times(handle, ZBSD_IOCTL_LUTIMENS, path, *times);
}

int zbsd_cli_getxattr(zbsd_handle* handle, const char* path, const char* name, void* buf, size_t size) {
  return query_xattr(handle, ZBSD_IOCTL2_GETXATTR, text{"%s\t%s", path, name}, static_cast<char*>(buf), size);
}

int zbsd_cli_listxattr(zbsd_handle* handle, const char* path, char* buf, size_t size) {
  return query_xattr(handle, ZBSD_IOCTL2_LISTXATTR, text{"%s", path}, buf, size);
}

int zbsd_cli_setxattr(zbsd_handle* handle, const char* path, const char* name, const void* value, size_t len,
                      int flags) {
  // No command could read or remove an attribute of such a name.
  if (sv_contains(name, '\t')) return zbsd_cli_set_last_errno(handle, VERR_BAD_ARGUMENT);
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t) {
    return cli_setxattr(cli, path, name, {static_cast<const char*>(value), len}, flags);
  });
}

int zbsd_cli_removexattr(zbsd_handle* handle, const char* path, const char* name) {
  return query(handle, ZBSD_IOCTL2_REMOVEXATTR, text{"%s\t%s", path, name});
}

int zbsd_cli_chdir(zbsd_handle* handle, char* cwd, size_t size, const char* path) {
  return query_path(handle, ZBSD_IOCTL2_CHDIR, text{"%s\t%s", cwd, path}, cwd, size) >= 0 ? 0 : -1;
}

int zbsd_cli_realpath(zbsd_handle* handle, const char* cwd, const char* path, char* buf, size_t size) {
  return query_path(handle, ZBSD_IOCTL2_REALPATH, text{"%s\t%s", cwd, path}, buf, size) >= 0 ? 0 : -1;
}

int zbsd_cli_umask(zbsd_handle* handle, uint32_t mask, uint32_t* old_mask) {
  const text data{"%x", mask};
  if (old_mask == nullptr) return query(handle, ZBSD_IOCTL2_UMASK, data, ZBSD_NUMBER_ANSWER_SIZE);

  uint64_t old = 0;
  if (zbsd_cli_query_number(cli_get_ctx(handle), ZBSD_IOCTL2_UMASK, data, 16, &old) != 0) return -1;
  *old_mask = static_cast<uint32_t>(old);
  return 0;
}

int zbsd_cli_path_value(zbsd_handle* handle, const char* path, uint32_t value) {
  return command(handle, ZBSD_IOCTL_PATH_VALUE, text{"%s\t%u", path, value});
}

int zbsd_cli_path_op(zbsd_handle* handle, const char* path) {
  return command(handle, ZBSD_IOCTL_PATH_OP, text{"%s", path});
}

int zbsd_cli_vss_mount(zbsd_handle* handle, const char* volume, char (&root)[PL_MAX_PATH]) {
  if (!zbsd_cli_require(handle, ZBSD_SINCE_SHADOW_COPY)) return -1;
  return query_path(handle, ZBSD_IOCTL2_VSS_MOUNT, text{"%s", volume}, root, sizeof root) >= 0 ? 0 : -1;
}

int zbsd_cli_vss_umount(zbsd_handle* handle) { return query(handle, ZBSD_IOCTL2_VSS_UMOUNT, {}); }
