// The local directory driver: its numbered commands. Each routine here answers as the system does, with errno, and
// acts on an entry through the descriptor of the directory that holds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "libpal/os/file_control.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/volume.h"
#include "libpal/os/whole_file.h"
#include "libpal/os/xattr.h"
#include "libvfs/drivers/file/file_mount.h"

namespace {

using std::get;

constexpr mode_t DEFAULT_DIR_MODE = 0755;

int stat_at(int dir, const char* name, int link_flag, os_file_stat* out) {
  struct stat status;
  if (fstatat(dir, name, &status, link_flag) != 0) return -1;
  os_file_stat_from_posix(&status, out);
  return 0;
}

/// A directory that is there already counts as made; anything else in the way gives EACCES.
int make_dir_if_missing(const file_mount& mount, const beneath_entry& at, mode_t mode) {
  if (mkdirat(at.dir, at.name, mode) == 0) return 0;
  // Asked only now, so that a directory which another process made a moment ago counts too.
  const int cause = errno;
  struct stat status;
  if (fstatat(at.dir, at.name, &status, mount.final_link_flag()) != 0) return os_fail_with(cause);
  return S_ISDIR(status.st_mode) ? 0 : os_fail_with(EACCES);
}

int touch(const file_mount& mount, const beneath_entry& at) {
  struct stat status;
  if (fstatat(at.dir, at.name, &status, mount.final_link_flag()) == 0)
    return S_ISDIR(status.st_mode) ? os_fail_with(EACCES) : 0;
  const int no_follow = mount.serves_kernel() ? O_NOFOLLOW : 0;
  const unique_fd file{
      openat(at.dir, at.name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | no_follow, OS_NEW_FILE_MODE)};
  return file ? 0 : -1;
}

/// A file first, since that is what is removed most often.
int remove_at(const beneath_entry& at) {
  if (unlinkat(at.dir, at.name, 0) == 0) return 0;
  return errno == EISDIR ? unlinkat(at.dir, at.name, AT_REMOVEDIR) : -1;
}

int truncate_entry(const file_mount& mount, const beneath_entry& at, int64_t length) {
  const pinned_entry entry = mount.pin(at);
  return entry.usable() ? truncate(entry.path, length) : -1;
}

/// The system's own checks on the entry, read-only file systems among them. The flag that would keep a link at the end
/// unfollowed is honoured only from Linux 5.8 on, and some C libraries guess in its place, so the entry is pinned.
int access_entry(const file_mount& mount, const beneath_entry& at, int mask) {
  if (mount.follows_final_link()) return faccessat(at.dir, at.name, mask, 0);
  const pinned_entry entry = mount.pin(at);
  return entry.usable() ? faccessat(AT_FDCWD, entry.path, mask, 0) : -1;
}

/// A link has no mode of its own, so changing one fails with `on_link`. Until Linux 6.6 no call changes a mode without
/// following a link, and the C libraries emulate one, some of them not at all; so the entry is pinned.
int chmod_entry(const beneath_entry& at, mode_t mode, int on_link) {
  const pinned_entry entry{at.dir, at.name, false};
  if (!entry.usable()) return -1;
  return entry.kind() == S_IFLNK ? os_fail_with(on_link) : chmod(entry.path, mode);
}

int chmod_at(const file_mount& mount, const beneath_entry& at, mode_t mode) {
  // For the kernel, which follows links itself, a link here has changed behind the mount, as for any other call.
  return mount.follows_final_link() ? fchmodat(at.dir, at.name, mode, 0) : chmod_entry(at, mode, ELOOP);
}

/// Of the entry's volume; of the directory that would hold it, when it is not there.
int volume_info(const beneath_entry& at, os_volume_info* out) {
  pinned_entry entry{at.dir, at.name, false};
  if (!entry.usable() && errno == ENOENT) entry = pinned_entry{at.dir, ".", false};
  return entry.usable() ? get_popen_val(entry.path, out) : -1;
}

int statvfs_at(const file_mount& mount, const beneath_entry& at, os_statfs* out) {
  const pinned_entry entry{at.dir, at.name, mount.follows_final_link()};
  return entry.usable() ? os_statvfs(entry.path, out) : -1;
}

int link_at(const file_mount& mount, const beneath_entry& from, const vfs_link_record& record) {
  const beneath_entry to = mount.entry(record.new_path);
  return to.usable() ? linkat(from.dir, from.name, to.dir, to.name, 0) : -1;
}

int rename_at(const file_mount& mount, const beneath_entry& from, const vfs_rename_record& record) {
  const beneath_entry to = mount.entry(record.new_path);
  if (!to.usable()) return -1;
  // The check and the move are two steps, as they are for a path.
  if (struct stat target; !record.replace && fstatat(to.dir, to.name, &target, AT_SYMLINK_NOFOLLOW) == 0) {
    return os_fail_with(EEXIST);
  }
  return renameat(from.dir, from.name, to.dir, to.name);
}

/// Of the entry itself, never of what a link there points to.
ssize_t xattr_command(vfs_cmd cmd, const beneath_entry& at, const vfs_record& record) {
  const pinned_entry entry{at.dir, at.name, false};
  if (!entry.usable()) return -1;
  switch (cmd) {
    case VFS_CMD_GETXATTR: {
      const auto& args = get<vfs_getxattr_record>(record);
      return getxattr(entry.path, args.name, args.buf, args.size);
    }
    case VFS_CMD_SETXATTR: {
      const auto& args = get<vfs_setxattr_record>(record);
      return setxattr(entry.path, args.name, args.value, args.size, pl_setxattr_flag_2_os(args.flags));
    }
    case VFS_CMD_LISTXATTR: {
      const auto& args = get<vfs_read_record>(record);
      return listxattr(entry.path, args.buf, args.size);
    }
    case VFS_CMD_REMOVEXATTR: return removexattr(entry.path, get<vfs_removexattr_record>(record).name);
    default: return os_fail_with(EINVAL);
  }
}

int set_times(const beneath_entry& at, const os_file_times& times, int link_flag) {
  const timespec slots[] = {os_file_time_2_posix(times.atime), os_file_time_2_posix(times.mtime)};
  return utimensat(at.dir, at.name, slots, link_flag);
}

ssize_t path_command(const file_mount& mount, vfs_cmd cmd, const beneath_entry& at, const vfs_record& record) {
  const auto value = [&] { return get<vfs_value_record>(record).value; };
  const auto owner = [&] { return get<vfs_owner_record>(record); };
  const int final_link = mount.final_link_flag();

  switch (cmd) {
    case VFS_CMD_STAT: return stat_at(at.dir, at.name, final_link, get<vfs_stat_record>(record).out);
    case VFS_CMD_LSTAT: return stat_at(at.dir, at.name, AT_SYMLINK_NOFOLLOW, get<vfs_stat_record>(record).out);
    case VFS_CMD_ACCESS: return access_entry(mount, at, static_cast<int>(value()));
    case VFS_CMD_STATVFS: return statvfs_at(mount, at, get<vfs_statvfs_record>(record).out);
    case VFS_CMD_VOLUME_INFO: return volume_info(at, get<vfs_volume_info_record>(record).out);
    case VFS_CMD_READLINK: {
      const auto& args = get<vfs_read_record>(record);
      if (args.size == 0) return os_fail_with(EINVAL);
      const ssize_t length = readlinkat(at.dir, at.name, args.buf, args.size - 1);
      if (length >= 0) args.buf[length] = '\0';
      return length;
    }

    case VFS_CMD_TOUCH: return touch(mount, at);
    case VFS_CMD_MKDIR_DEFAULT: return make_dir_if_missing(mount, at, DEFAULT_DIR_MODE);
    case VFS_CMD_MKDIR:
      return mount.serves_kernel() ? mkdirat(at.dir, at.name, value()) : make_dir_if_missing(mount, at, value());
    case VFS_CMD_MKFIFO: return mkfifoat(at.dir, at.name, value());
    case VFS_CMD_MKNOD: {
      const auto& args = get<vfs_mknod_record>(record);
      return mknodat(at.dir, at.name, args.mode, args.device);
    }
    case VFS_CMD_LINK: return link_at(mount, at, get<vfs_link_record>(record));
    case VFS_CMD_SYMLINK: return symlinkat(get<vfs_symlink_record>(record).target, at.dir, at.name);

    case VFS_CMD_RMDIR:
    case VFS_CMD_RMDIR2: return unlinkat(at.dir, at.name, AT_REMOVEDIR);
    case VFS_CMD_UNLINK:
    case VFS_CMD_REMOVE2: return remove_at(at);
    case VFS_CMD_RENAME: return rename_at(mount, at, get<vfs_rename_record>(record));

    case VFS_CMD_PATH_VALUE: return 0;
    case VFS_CMD_TRUNCATE: return truncate_entry(mount, at, get<vfs_truncate_record>(record).length);
    case VFS_CMD_CHMOD: return chmod_at(mount, at, value());
    case VFS_CMD_LCHMOD: return chmod_entry(at, value(), EOPNOTSUPP);
    case VFS_CMD_CHOWN: return fchownat(at.dir, at.name, owner().uid, owner().gid, final_link);
    case VFS_CMD_LCHOWN: return fchownat(at.dir, at.name, owner().uid, owner().gid, AT_SYMLINK_NOFOLLOW);
    case VFS_CMD_UTIMENS: return set_times(at, *get<vfs_times_record>(record).times, final_link);
    case VFS_CMD_LUTIMENS: return set_times(at, *get<vfs_times_record>(record).times, AT_SYMLINK_NOFOLLOW);
    default: return xattr_command(cmd, at, record);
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
  if (path == nullptr) return os_fail_with(EINVAL);
  const beneath_entry at = mount.entry(path);
  return at.usable() ? path_command(mount, cmd, at, record) : -1;
}

bool file_command(file_context& open, vfs_cmd cmd, const vfs_record& record) {
  os_file* const file = open.file.get();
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
    default: open.remove_on_close = get<vfs_remove_on_close_record>(record).remove; return true;
  }
}

}  // namespace

int vfs_file_remove(const file_mount& mount, const char* path) {
  const beneath_entry at = mount.entry(path);
  return at.usable() ? remove_at(at) : -1;
}

int vfs_file_ioctl(void* context, vfs_cmd cmd, const vfs_record& record) {
  if (vfs_cmd_is_per_file(cmd)) {
    file_context& open = *static_cast<file_context*>(context);
    return open.mount->status(file_command(open, cmd, record));
  }
  const file_mount& mount = *static_cast<file_mount*>(context);
  return static_cast<int>(mount.checked(volume_command(mount, cmd, record)));
}
