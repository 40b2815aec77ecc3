// The ioctl slot: each numbered command is one call of the client.
#include <algorithm>

#include "libpal/basic/log.h"
#include "libvfs/drivers/zbsd/mount.h"
#include "libzbsd/command.h"
#include "libzbsd/file.h"
#include "libzbsd/path.h"

namespace {

// Refuses without a call to the client. The error code goes out through the mount's `errp`, and
// the log names the command.
int unsupported(const zbsd_mnt& mnt, vfs_cmd cmd) {
  PL_LOG(LOG2_ERR, "unspport cmd=%u", cmd);
  VERR_SET_CODE(mnt.errp, VERR_UNSUPPORTED);
  return -1;
}

// Both commands carry a second path, which needs the same translation to a server path as the
// first. `path` is already translated and lies in the caller's buffer, so the buffer here is free
// for the new one.
int run_link_or_rename(zbsd_mnt& mnt, const char* path, const vfs_record& record) {
  char new_path[PL_MAX_PATH];
  if (const auto* const link = std::get_if<vfs_link_record>(&record)) {
    return zbsd_server_path(mnt, link->new_path, new_path) ? zbsd_cli_link(mnt.cli.get(), path, new_path) : -1;
  }
  const auto& rename = std::get<vfs_rename_record>(record);
  if (!zbsd_server_path(mnt, rename.new_path, new_path)) return -1;
  return zbsd_cli_rename(mnt.cli.get(), path, new_path, rename.replace);
}

// Expects `path` in its server form, as run_volume_command() prepares it. The command decides
// which record type is read, so a record of another type makes std::get throw
// std::bad_variant_access.
int run_path_command(zbsd_mnt& mnt, vfs_cmd cmd, const char* path, const vfs_record& record) {
  zbsd_cli* const cli = mnt.cli.get();
  // Makes a call with the path and the named members of the record.
  const auto with = [&]<typename Record, typename... Members>(auto call, Members Record::*... members) {
    // The record type is deduced from the member pointers, so all of them must belong to one
    // record. VFS_CMD_MKNOD, for example, becomes zbsd_cli_mknod(cli, path, mode, device), in the
    // order in which the members are listed.
    return call(cli, path, std::get<Record>(record).*members...);
  };

  switch (cmd) {
    case VFS_CMD_STATVFS: return with(zbsd_cli_statvfs, &vfs_statvfs_record::out);
    case VFS_CMD_VOLUME_INFO: return with(zbsd_cli_statfs, &vfs_volume_info_record::out);
    case VFS_CMD_ACCESS: return with(zbsd_cli_access, &vfs_value_record::value);
    // Called directly, as there is no member from which `with` could deduce a record type.
    case VFS_CMD_TOUCH: return zbsd_cli_touch(cli, path);
    case VFS_CMD_MKDIR_DEFAULT: return zbsd_cli_mkdir_default(cli, path);
    case VFS_CMD_MKDIR: return with(zbsd_cli_mkdir, &vfs_value_record::value);
    case VFS_CMD_MKNOD: return with(zbsd_cli_mknod, &vfs_mknod_record::mode, &vfs_mknod_record::device);
    case VFS_CMD_MKFIFO: return with(zbsd_cli_mkfifo, &vfs_value_record::value);
    // The target comes before the path here, unlike in the calls through `with`, and goes out as
    // the record gives it, without zbsd_server_path().
    case VFS_CMD_SYMLINK: return zbsd_cli_symlink(cli, std::get<vfs_symlink_record>(record).target, path);
    case VFS_CMD_LINK:
    case VFS_CMD_RENAME: return run_link_or_rename(mnt, path, record);
    case VFS_CMD_RMDIR: return zbsd_cli_rmdir(cli, path);
    case VFS_CMD_UNLINK: return zbsd_cli_remove(cli, path);
    case VFS_CMD_READLINK: return with(zbsd_cli_readlink, &vfs_read_record::buf, &vfs_read_record::size);
    case VFS_CMD_STAT: return with(zbsd_cli_stat, &vfs_stat_record::out);
    case VFS_CMD_LSTAT: return with(zbsd_cli_lstat, &vfs_stat_record::out);
    case VFS_CMD_RMDIR2: return with(zbsd_cli_rmdir2, &vfs_flag_record::flag);
    case VFS_CMD_REMOVE2: return with(zbsd_cli_remove2, &vfs_flag_record::flag);
    case VFS_CMD_PATH_VALUE: return with(zbsd_cli_path_value, &vfs_value_record::value);
    case VFS_CMD_TRUNCATE: return with(zbsd_cli_truncate, &vfs_truncate_record::length);
    case VFS_CMD_CHMOD: return with(zbsd_cli_chmod, &vfs_value_record::value);
    case VFS_CMD_LCHMOD: return with(zbsd_cli_lchmod, &vfs_value_record::value);
    case VFS_CMD_CHOWN: return with(zbsd_cli_chown, &vfs_owner_record::uid, &vfs_owner_record::gid);
    case VFS_CMD_LCHOWN: return with(zbsd_cli_lchown, &vfs_owner_record::uid, &vfs_owner_record::gid);
    case VFS_CMD_UTIMENS: return with(zbsd_cli_utimens, &vfs_times_record::times);
    case VFS_CMD_LUTIMENS: return with(zbsd_cli_lutimens, &vfs_times_record::times);
    case VFS_CMD_GETXATTR:
      return with(zbsd_cli_getxattr, &vfs_getxattr_record::name, &vfs_getxattr_record::buf, &vfs_getxattr_record::size);
    case VFS_CMD_SETXATTR:
      return with(zbsd_cli_setxattr, &vfs_setxattr_record::name, &vfs_setxattr_record::value,
                  &vfs_setxattr_record::size, &vfs_setxattr_record::flags);
    case VFS_CMD_REMOVEXATTR: return with(zbsd_cli_removexattr, &vfs_removexattr_record::name);
    case VFS_CMD_LISTXATTR: return with(zbsd_cli_listxattr, &vfs_read_record::buf, &vfs_read_record::size);
    default: return unsupported(mnt, cmd);
  }
}

/// The request carries the buffer, and the reply brings nothing back. What the buffer held must not leave the machine.
int send_getcwd(zbsd_cli* cli, const vfs_buffer_record& request) {
  std::fill_n(request.buf, request.size, '\0');
  return zbsd_cli_hctl(cli, ZBSD_IOCTL_GETCWD, request.buf, static_cast<ssize_t>(request.size));
}

// Sorts commands in two steps. Those in the switch take their arguments straight from the record,
// so their paths are passed on without zbsd_server_path(). The rest need a path, which is
// translated once here for run_path_command().
int run_volume_command(zbsd_mnt& mnt, vfs_cmd cmd, const vfs_record& record) {
  zbsd_cli* const cli = mnt.cli.get();
  switch (cmd) {
    case VFS_CMD_OS_TYPE: return zbsd_cli_get_os_type(cli, std::get<vfs_int_record>(record).out);
    case VFS_CMD_GETCWD: return send_getcwd(cli, std::get<vfs_buffer_record>(record));
    case VFS_CMD_SETCWD:
      // The path is an argument of the format, so a '%' in it is not read as a directive.
      return zbsd_cli_command(cli, ZBSD_IOCTL_SETCWD, zbsd_command_text{"%s", std::get<vfs_path_record>(record).path});
    case VFS_CMD_UMASK: {
      const auto& request = std::get<vfs_umask_record>(record);
      return zbsd_cli_umask(cli, request.mask, request.old_mask);
    }
    case VFS_CMD_CHDIR: {
      const auto& request = std::get<vfs_chdir_record>(record);
      return zbsd_cli_chdir(cli, request.cwd, request.size, request.target);
    }
    case VFS_CMD_REALPATH: {
      const auto& request = std::get<vfs_realpath_record>(record);
      return zbsd_cli_realpath(cli, request.cwd, request.target, request.buf, request.size);
    }
    default: break;
  }

  const char* const path = vfs_record_path(record);
  // A command without a case above and without a path in its record ends here.
  if (path == nullptr) return unsupported(mnt, cmd);
  char server_path[PL_MAX_PATH];
  return zbsd_server_path(mnt, path, server_path) ? run_path_command(mnt, cmd, server_path, record) : -1;
}

int run_file_command(const zbsd_mnt_file& file, vfs_cmd cmd, const vfs_record& record) {
  switch (cmd) {
    case VFS_CMD_FCTL_TEXT: {
      const auto& request = std::get<vfs_fctl_text_record>(record);
      return zbsd_cli_fctl_text(file.handle, request.text, request.flag ? 1 : 0);
    }
    case VFS_CMD_FCHMOD: return zbsd_cli_fchmod(file.handle, std::get<vfs_fchmod_record>(record).mode);
    case VFS_CMD_FCHOWN: {
      const auto& request = std::get<vfs_fchown_record>(record);
      return zbsd_cli_fchown(file.handle, request.uid, request.gid);
    }
    case VFS_CMD_REMOVE_ON_CLOSE:
      return zbsd_cli_set_remove_on_close(file.handle, std::get<vfs_remove_on_close_record>(record).remove);
    // A handle also accepts the volume's commands. VFS_CMD_STAT on an open file, for example, goes
    // on to run_path_command() and works on the path in the record, not on the file's handle.
    default: return run_volume_command(*file.mnt, cmd, record);
  }
}

}  // namespace

// Takes a volume or an open file as its context and sends the command to the matching switch. Both
// kinds must begin with the tag, since it is read before the type is known.
int vfs_zbsd_ioctl(void* context, vfs_cmd cmd, const vfs_record& record) {
  const char tag = static_cast<const zbsd_mnt_context*>(context)->tag;
  // Checked before the cast to a full type. With another tag there is no mount to take an `errp`
  // from, so the failure is logged and answered with -1.
  if (tag != ZBSD_TAG_VOLUME && tag != ZBSD_TAG_FILE) {
    PL_LOG(LOG2_ERR, "handle=%p invalid", context);
    return -1;
  }
  const auto* const file = tag == ZBSD_TAG_FILE ? static_cast<const zbsd_mnt_file*>(context) : nullptr;
  zbsd_mnt& mnt = file != nullptr ? *file->mnt : *static_cast<zbsd_mnt*>(context);

  // The heartbeat's two questions are no activity, and must be answered also when the connection is gone.
  if (cmd == VFS_CMD_ACTIVE_TIME) {
    *std::get<vfs_time_record>(record).ms = mnt.active_ms;
    return 0;
  }
  if (cmd == VFS_CMD_NEED_REMOUNT) {
    *std::get<vfs_int_record>(record).out = mnt.need_reopen ? 1 : 0;
    return 0;
  }
  // Everything else runs inside zbsd_mnt_call(). The lambda borrows its arguments by reference, so
  // it is valid only until this function returns.
  return zbsd_mnt_call(mnt, [&] {
    return file != nullptr ? run_file_command(*file, cmd, record) : run_volume_command(mnt, cmd, record);
  });
}
