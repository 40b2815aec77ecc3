// The local directory driver: its numbered commands. Each routine here answers as the system does, with errno.
#include "libpal/os/file_control.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/whole_file.h"
#include "libpal/os/xattr.h"
#include "libvfs/drivers/file/file_mount.h"

namespace {

using std::get;

int fail_with(int eno) {
  errno = eno;
  return -1;
}

int truncate_path(const file_mount& mount, const char* path, int64_t length) {
  return mount.is_kernels_link(path) ? fail_with(ELOOP) : os_truncate(path, length);
}

int make_link(const file_mount& mount, const char* path, const vfs_link_record& record) {
  const host_path to{mount, record.new_path};
  return to.usable ? os_link(path, to.text) : -1;
}

int rename_path(const file_mount& mount, const char* path, const vfs_rename_record& record) {
  const host_path to{mount, record.new_path};
  return to.usable ? os_rename(path, to.text, record.replace) : -1;
}

ssize_t xattr_command(vfs_cmd cmd, const char* path, const vfs_record& record) {
  switch (cmd) {
    case VFS_CMD_GETXATTR: {
      const auto& args = get<vfs_getxattr_record>(record);
      return os_lgetxattr(path, args.name, args.buf, args.size);
    }
    case VFS_CMD_SETXATTR: {
      const auto& args = get<vfs_setxattr_record>(record);
      return os_lsetxattr(path, args.name, args.value, args.size, args.flags);
    }
    case VFS_CMD_LISTXATTR: {
      const auto& args = get<vfs_read_record>(record);
      return os_llistxattr(path, args.buf, args.size);
    }
    case VFS_CMD_REMOVEXATTR: return os_lremovexattr(path, get<vfs_removexattr_record>(record).name);
    default: return fail_with(EINVAL);
  }
}

ssize_t path_command(const file_mount& mount, vfs_cmd cmd, const char* path, const vfs_record& record) {
  const auto value = [&] { return get<vfs_value_record>(record).value; };
  const auto owner = [&] { return get<vfs_owner_record>(record); };

  switch (cmd) {
    case VFS_CMD_STAT: return os_stat(path, get<vfs_stat_record>(record).out);
    case VFS_CMD_LSTAT: return os_lstat(path, get<vfs_stat_record>(record).out);
    case VFS_CMD_ACCESS: return mount.is_kernels_link(path) ? 0 : os_access(path, static_cast<int>(value()));
    case VFS_CMD_STATVFS:
      return os_statvfs(mount.is_kernels_link(path) ? mount.root_dir.c_str() : path,
                        get<vfs_statvfs_record>(record).out);
    case VFS_CMD_VOLUME_INFO: return get_popen_val(path, get<vfs_volume_info_record>(record).out);
    case VFS_CMD_READLINK: {
      const auto& args = get<vfs_read_record>(record);
      return os_readlink(path, args.buf, args.size);
    }

    case VFS_CMD_TOUCH: return os_file_touch_verbatim(path);
    case VFS_CMD_MKDIR_DEFAULT: return os_mkdir_default(path);
    // Programs take locks with mkdir, so the kernel must hear that another was first.
    case VFS_CMD_MKDIR: return mount.serves_kernel() ? os_mkdir_new(path, value()) : os_mkdir(path, value());
    case VFS_CMD_MKFIFO: return os_mkfifo(path, value());
    case VFS_CMD_MKNOD: {
      const auto& args = get<vfs_mknod_record>(record);
      return os_mknod(path, args.mode, args.device);
    }
    case VFS_CMD_LINK: return make_link(mount, path, get<vfs_link_record>(record));
    case VFS_CMD_SYMLINK: return os_symlink(get<vfs_symlink_record>(record).target, path);

    case VFS_CMD_RMDIR: return os_rmdir(path);
    case VFS_CMD_RMDIR2: return os_rmdir2(path, get<vfs_flag_record>(record).flag);
    case VFS_CMD_UNLINK: return os_remove(path);
    case VFS_CMD_REMOVE2: return os_remove2(path, get<vfs_flag_record>(record).flag);
    case VFS_CMD_RENAME: return rename_path(mount, path, get<vfs_rename_record>(record));

    case VFS_CMD_PATH_VALUE: return os_path_nop(path);
    case VFS_CMD_TRUNCATE: return truncate_path(mount, path, get<vfs_truncate_record>(record).length);
    case VFS_CMD_CHMOD: return mount.is_kernels_link(path) ? os_lchmod(path, value()) : os_chmod(path, value());
    case VFS_CMD_LCHMOD: return os_lchmod(path, value());
    case VFS_CMD_CHOWN: return os_chown(path, owner().uid, owner().gid);
    case VFS_CMD_LCHOWN: return os_lchown(path, owner().uid, owner().gid);
    case VFS_CMD_UTIMENS: return os_utimens(path, get<vfs_times_record>(record).times);
    case VFS_CMD_LUTIMENS: return os_lutimens(path, get<vfs_times_record>(record).times);
    default: return xattr_command(cmd, path, record);
  }
}

ssize_t volume_command(const file_mount& mount, vfs_cmd cmd, const vfs_record& record) {
  switch (cmd) {
    case VFS_CMD_NEED_REMOUNT: *get<vfs_int_record>(record).out = 0; return 0;
    case VFS_CMD_OS_TYPE: *get<vfs_int_record>(record).out = VFS_OS_LINUX; return 0;
    case VFS_CMD_SETCWD: return os_chdir(get<vfs_path_record>(record).path);
    case VFS_CMD_GETCWD: {
      const auto& args = get<vfs_buffer_record>(record);
      return os_getcwd(args.buf, args.size) != nullptr ? 0 : -1;
    }
    case VFS_CMD_UMASK: {
      const auto& args = get<vfs_umask_record>(record);
      const mode_t old_mask = os_umask(args.mask);
      if (args.old_mask != nullptr) *args.old_mask = old_mask;
      return 0;
    }
    case VFS_CMD_ENTRY_INFO: {
      const auto& args = get<vfs_entry_record>(record);
      return os_dirent_stat(args.host_path, args.flags, args.out);
    }
    case VFS_CMD_CHDIR: {
      const auto& args = get<vfs_chdir_record>(record);
      return os_chdir_mt(args.cwd, args.size, args.target);
    }
    case VFS_CMD_REALPATH: {
      const auto& args = get<vfs_realpath_record>(record);
      return realpath_mt(args.cwd, args.target, args.buf, args.size) != nullptr ? 0 : -1;
    }
    default: break;
  }

  const char* const path = vfs_record_path(record);
  if (path == nullptr) return fail_with(EINVAL);
  const host_path host{mount, path};
  return host.usable ? path_command(mount, cmd, host.text, record) : -1;
}

bool file_command(os_file* file, vfs_cmd cmd, const vfs_record& record) {
  switch (cmd) {
    case VFS_CMD_FCTL_TEXT: {
      const auto& args = get<vfs_fctl_text_record>(record);
      return os_file_ioctl10(file, reinterpret_cast<uintptr_t>(args.text), args.flag);
    }
    case VFS_CMD_FCHMOD: return os_file_fchmod(file, get<vfs_fchmod_record>(record).mode);
    case VFS_CMD_FCHOWN: {
      const auto& args = get<vfs_fchown_record>(record);
      return os_file_fchown(file, args.uid, args.gid);
    }
    default: return os_file_set_remove_on_close(file, get<vfs_remove_on_close_record>(record).remove);
  }
}

}  // namespace

int vfs_file_ioctl(void* context, vfs_cmd cmd, const vfs_record& record) {
  if (vfs_cmd_is_per_file(cmd)) {
    const auto& [mount, file] = *static_cast<file_context*>(context);
    return mount->status(file_command(file.get(), cmd, record));
  }
  const file_mount& mount = *static_cast<file_mount*>(context);
  return static_cast<int>(mount.checked(volume_command(mount, cmd, record)));
}
