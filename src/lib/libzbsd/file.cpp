// Opening and closing a file, and everything about it but its bytes.
#include "libzbsd/file.h"

#include <cstdio>

#include "libpal/basic/log.h"
#include "libzbsd/command.h"
#include "libzbsd/open_handle.h"

namespace {

// The three open calls meet here. A call that may create has its name checked before the open
// request goes out. `mode` is just recorded, and its meaning differs by caller: zbsd_cli_open
// passes its open flags, zbsd_cli_open2 its separate mode argument, and zbsd_cli_wopen 0.
template <typename Request>
zbsd_file* zbsd_file_new(zbsd_handle* handle, const char* path, uint32_t mode, bool creates, const Request& request) {
  zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr || (creates && !zbsd_cli_check_new_name(cli, path))) return nullptr;

  zbsd_file* const file = cli_open_handle(cli, cli->files, ZBSD_HANDLE_FILE, path, request);
  if (file == nullptr) return nullptr;
  file->mode = mode;
  file->read_timeout_pending = file->write_timeout_pending = cli->server.windows;
  return file;
}

// Fetches the whole info record for one number; -1 stands for a failed request.
int64_t info_field(zbsd_file* file, uint64_t os_file_info::*field) {
  os_file_info info{};
  return zbsd_cli_hctl(file, OS_FILE_GET_INFO, &info, sizeof info) == 0 ? static_cast<int64_t>(info.*field) : -1;
}

// `direction` serves the log alone. The failure stays in the error record for the caller.
int set_timeout(zbsd_file* file, zbsd_ioctl cmd, const char* direction, int ms) {
  if (zbsd_cli_command(file, cmd, zbsd_command_text{"%d", ms}) == 0) return 0;
  PL_LOG(LOG2_WARN, "warn: set_%s_timeout %s\n", direction, zbsd_cli_get_errstr(file));
  return -1;
}

}  // namespace

zbsd_file* zbsd_cli_open(zbsd_handle* handle, const char* path, os_file_flags mode) {
  // Both version checks go by what is already known of the server, so a refusal sends nothing.
  if ((mode & OS_FILE_SHADOW_COPY) != 0 && !zbsd_cli_require(handle, ZBSD_SINCE_SHADOW_COPY)) return nullptr;
  if ((mode & ZBSD_OPEN_EXTENDED) != 0 && !zbsd_cli_require(handle, ZBSD_SINCE_LOG_PATH)) return nullptr;
  return zbsd_file_new(handle, path, mode, (mode & OS_FILE_CREATE) != 0,
                       [&](zbsd_cli* cli, uint64_t* fd) { return cli_open(cli, path, mode, fd); });
}

zbsd_file* zbsd_cli_open2(zbsd_handle* handle, const char* path, pl_oflags flag, uint32_t mode) {
  return zbsd_file_new(handle, path, mode, (flag & PL_O_CREAT) != 0,
                       [&](zbsd_cli* cli, uint64_t* fd) { return cli_open2(cli, path, flag, mode, fd); });
}

zbsd_file* zbsd_cli_wopen(zbsd_handle* handle, const char* path, const zbsd_wopen_args& args) {
  // The translation to os flags serves just to learn whether the call may create; `args` itself
  // goes into the request.
  return zbsd_file_new(handle, path, 0, (os_cflag2pf(args.desire_access, args.creat_disp) & OS_FILE_CREATE) != 0,
                       [&](zbsd_cli* cli, uint64_t* fd) { return cli_wopen(cli, path, args, fd); });
}

int zbsd_cli_close(zbsd_file* file) { return cli_close_handle(file, &zbsd_cli::files, cli_close); }

int zbsd_cli_fsync(zbsd_file* file) { return cli_run(file, cli_fsync); }

int64_t zbsd_cli_lseek(zbsd_file* file, int64_t offset, int whence) {
  int64_t position = 0;
  if (cli_run(file, [&](zbsd_cli* cli, uint64_t fd) { return cli_seek(cli, fd, offset, whence, &position); }) != 0) {
    return -1;
  }
  // The position comes from the server, since with SEEK_END the client cannot work it out. A
  // failed seek leaves the old offset.
  return file->offset = position;
}

int zbsd_cli_ftruncate(zbsd_file* file, int64_t length) {
  // The seek by 0 that follows moves nothing but brings file->offset up to date. If it fails, the
  // answer is -1 although the length has already changed.
  if (cli_run(file, [&](zbsd_cli* cli, uint64_t fd) { return cli_ftruncate(cli, fd, length); }) != 0) return -1;
  // Some systems move the position when they truncate.
  return zbsd_cli_lseek(file, 0, SEEK_CUR) >= 0 ? 0 : -1;
}

int zbsd_cli_fstat(zbsd_file* file, os_file_stat* out) {
  return zbsd_cli_hctl(file, OS_FILE_GET_STAT, out, sizeof *out);
}

int zbsd_cli_futime(zbsd_file* file, const os_file_times* times) {
  // zbsd_cli_hctl is given a writable record, hence the copy. `times` must not be null.
  os_file_times record = *times;
  return zbsd_cli_hctl(file, OS_FILE_SET_TIMES, &record, sizeof record);
}

int zbsd_cli_flock(zbsd_file* file, uint32_t kind, uint64_t offset, uint64_t length) {
  os_file_range lock{.kind = kind, .offset = offset, .length = length};
  return zbsd_cli_hctl(file, OS_FILE_LOCK_RANGE, &lock, sizeof lock);
}

int64_t zbsd_cli_get_length(zbsd_file* file) { return info_field(file, &os_file_info::size); }

// Asks the server and leaves file->offset as it was.
int64_t zbsd_cli_get_offset(zbsd_file* file) { return info_field(file, &os_file_info::offset); }

int zbsd_cli_fchmod(zbsd_file* file, uint32_t mode) {
  // Numbers travel as decimal text: a mode of 0644 is sent as 420.
  return zbsd_cli_command(file, ZBSD_IOCTL_FCHMOD, zbsd_command_text{"%u", mode});
}

int zbsd_cli_fchown(zbsd_file* file, uint32_t uid, uint32_t gid) {
  return zbsd_cli_command(file, ZBSD_IOCTL_FCHOWN, zbsd_command_text{"%u\t%u", uid, gid});
}

int zbsd_cli_fctl_text(zbsd_file* file, const char* text, uint32_t number) {
  return zbsd_cli_command(file, ZBSD_IOCTL_FCTL_TEXT, zbsd_command_text{"%s\t%u", text, number});
}

int zbsd_cli_set_remove_on_close(zbsd_file* file, bool remove) {
  // The bool is promoted to int, so the text is 1 or 0.
  return zbsd_cli_command(file, ZBSD_IOCTL_REMOVE_ON_CLOSE, zbsd_command_text{"%d", remove});
}

int zbsd_cli_set_fd_read_timeout(zbsd_file* file, int ms) {
  // The first read from a Windows server also comes through here, with the client's read time-out
  // less 1000 ms, so 30000 becomes 29000. A refusal then fails that read, while a refused write
  // time-out does not stop a write.
  return set_timeout(file, ZBSD_IOCTL_READ_TIMEOUT, "read", ms);
}

int zbsd_cli_set_fd_write_timeout(zbsd_file* file, int ms) {
  return set_timeout(file, ZBSD_IOCTL_WRITE_TIMEOUT, "write", ms);
}
