#include "zbue/fuse/operations.h"

#include <fuse/fuse.h>

#include <cinttypes>

#include "libpal/os/time.h"
#include "libpal/os/xattr.h"
#include "libvfs/path_commands.h"
#include "zbue/fuse/hidden_file.h"
#include "zbue/fuse/listing.h"
#include "zbue/fuse/report.h"

vfs_handle* myfuse_vol = nullptr;
uint32_t myfuse_debug = 0;

namespace {

// Status

void log_status(const os_file_stat& st) {
  PL_LOG(LOG2_DBG, "st_dev=%" PRIu64 " st_ino=%" PRIu64 " mode=0x%x sd_nlink=%" PRIu64 "\n", st.dev, st.ino, st.mode,
         st.nlink);
  PL_LOG(LOG2_DBG, "uid=%u gid=%u st_rdev=%" PRIu64 " st_size=%" PRId64 "\n", st.uid, st.gid, st.rdev, st.size);
  PL_LOG(LOG2_DBG, "st_blksize=%" PRIu64 " st_blocks=%" PRIu64 "\n", st.blksize, st.blocks);
}

int xmp_getattr(const char* path, struct stat* out) {
  hidden_file_forget();
  op_report op;
  os_file_stat status{};
  op.finish(vfs_lstat(myfuse_vol, path, &status));
  if (op.answer() == -ENOENT) op.expect_failure();
  LOG_OP(op, "path=[%s]", path);
  if (op.failed()) return op.answer();

  os_file_stat_2_posix(&status, out);
  if (myfuse_detail()) log_status(status);
  return 0;
}

int xmp_access(const char* path, int mask) {
  op_report op;
  op.finish(vfs_access(myfuse_vol, path, mask));
  LOG_OP(op, "path=[%s] mask=0%o", path, mask);
  return op.answer();
}

int xmp_readlink(const char* path, char* buf, size_t size) {
  op_report op;
  op.finish(vfs_readlink(myfuse_vol, path, buf, size - 1));
  LOG_OP(op, "path=[%s] link=[%s]", path, op.failed() ? "" : buf);
  return op.failed() ? op.answer() : 0;
}

int xmp_statfs(const char* path, struct statvfs* out) {
  op_report op;
  os_statfs facts{};
  op.finish(vfs_statvfs(myfuse_vol, path, &facts));
  LOG_OP(op, "path=%s", path);
  if (!op.failed()) os_statfs_2_posix(&facts, out);
  return op.answer();
}

// Names

int xmp_mknod(const char* path, mode_t mode, dev_t rdev) {
  op_report op;
  if (S_ISFIFO(mode)) {
    op.finish(vfs_mkfifo(myfuse_vol, path, mode));
    LOG_OP(op, "mkfifo path=[%s] mode=[0%o]", path, mode);
  } else {
    op.finish(vfs_mknod(myfuse_vol, path, mode, rdev));
    LOG_OP(op, "mknod path=[%s] mode=[0%o] rdev=%" PRIu64, path, mode, rdev);
  }
  return op.answer();
}

int xmp_mkdir(const char* path, mode_t mode) {
  op_report op;
  op.finish(vfs_mkdir(myfuse_vol, path, mode));
  LOG_OP(op, "path=[%s] mode=[0%o]", path, mode);
  return op.answer();
}

int xmp_unlink(const char* path) {
  op_report op;
  op.finish(vfs_unlink(myfuse_vol, path));
  LOG_OP(op, "path=[%s]", path);
  return op.answer();
}

int xmp_rmdir(const char* path) {
  op_report op;
  op.finish(vfs_rmdir(myfuse_vol, path));
  if (op.code() == VERR_NOT_EMPTY && !myfuse_timing()) op.expect_failure();
  LOG_OP(op, "path=[%s]", path);
  return op.answer();
}

int xmp_symlink(const char* target, const char* link) {
  op_report op;
  op.finish(vfs_symlink(myfuse_vol, target, link));
  LOG_OP(op, "from=[%s] to=[%s]", target, link);
  return op.answer();
}

int xmp_rename(const char* from, const char* to) {
  op_report op;
  op.finish(vfs_rename(myfuse_vol, from, to, true));
  LOG_OP(op, "from=[%s] to=[%s]", from, to);
  if (op.failed()) {
    hidden_file_restore(to);
  } else {
    hidden_file_note(from, to);
  }
  return op.answer();
}

int xmp_link(const char* from, const char* to) {
  op_report op;
  op.finish(vfs_link(myfuse_vol, from, to));
  LOG_OP(op, "from=[%s] to=[%s]", from, to);
  return op.answer();
}

// Attributes

int xmp_chmod(const char* path, mode_t mode) {
  op_report op;
  op.finish(vfs_chmod(myfuse_vol, path, mode));
  // Or no program that copies modes could write to a volume that has none.
  if (op.code() == VERR_UNSUPPORTED) op.forgive();
  LOG_OP(op, "path=[%s] mode=[0%o]", path, mode);
  return op.answer();
}

int xmp_chown(const char* path, uid_t uid, gid_t gid) {
  op_report op;
  op.finish(vfs_lchown(myfuse_vol, path, uid, gid));
  LOG_OP(op, "path=[%s] uid=%u gid=%u", path, uid, gid);
  return op.answer();
}

int xmp_truncate(const char* path, off_t size) {
  op_report op;
  op.finish(vfs_truncate(myfuse_vol, path, size));
  LOG_OP(op, "path=[%s] len=%" PRId64, path, size);
  return op.answer();
}

int xmp_utimens(const char* path, const timespec given[2]) {
  const auto slot = [](const timespec& time) { return os_timespec{time.tv_sec, static_cast<uint32_t>(time.tv_nsec)}; };
  const os_file_times times{.atime = slot(given[0]), .mtime = slot(given[1]), .ctime = OS_FILE_TIME_OMIT};

  op_report op;
  op.finish(vfs_lutimens(myfuse_vol, path, &times));
  LOG_OP(op, "path=[%s]", path);
  return op.answer();
}

// Extended attributes

/// Programs, and the kernel itself, keep asking for attributes that are not there.
bool is_absence(int answer) { return answer == -ENODATA || answer == -ENOENT || answer == -EOPNOTSUPP; }

int xmp_setxattr(const char* path, const char* name, const char* value, size_t size, int flags) {
  op_report op;
  op.finish(vfs_setxattr(myfuse_vol, path, name, value, size, os_setxattr_flag_2_pl(flags)));
  LOG_OP(op, "path=%s name=[%s] oflags=0x%x", path, name, flags);
  return op.answer();
}

int xmp_getxattr(const char* path, const char* name, char* buf, size_t size) {
  op_report op;
  op.finish(vfs_getxattr(myfuse_vol, path, name, buf, size));
  if (is_absence(op.answer())) op.expect_failure();
  LOG_OP(op, "path=%s name=[%s]", path, name);
  return op.answer();
}

int xmp_listxattr(const char* path, char* buf, size_t size) {
  op_report op;
  op.finish(vfs_listxattr(myfuse_vol, path, buf, size));
  if (is_absence(op.answer())) op.expect_failure();
  LOG_OP(op, "path=[%s]", path);
  return op.answer() == -ENODATA ? 0 : op.answer();
}

int xmp_removexattr(const char* path, const char* name) {
  if (myfuse_timing()) PL_LOG(LOG2_DBG, "path=[%s] name=[%s]", path, name);
  op_report op;
  op.finish(vfs_removexattr(myfuse_vol, path, name));
  LOG_OP(op, "path=%s name=[%s]", path, name);
  return op.answer();
}

// Open files

vfs_handle* file_of(const fuse_file_info* info) {
  return reinterpret_cast<vfs_handle*>(static_cast<uintptr_t>(info->fh));
}

/// Answers the portable flags with which it opened.
pl_oflags open_file(op_report& op, const char* path, mode_t mode, fuse_file_info* info) {
  const pl_oflags flags = os_oflag_2_pl(info->flags);
  vfs_handle* const file = vfs_open2(myfuse_vol, path, flags, mode);
  op.finish(file != nullptr ? 0 : -1);
  info->fh = reinterpret_cast<uintptr_t>(file);
  return flags;
}

int xmp_open(const char* path, fuse_file_info* info) {
  op_report op;
  const pl_oflags flags = open_file(op, path, 0, info);
  LOG_OP(op, "path=%s flag=0x%x pflag=0x%x", path, info->flags, flags);
  return op.answer();
}

int xmp_create(const char* path, mode_t mode, fuse_file_info* info) {
  op_report op;
  const pl_oflags flags = open_file(op, path, mode, info);
  LOG_OP(op, "path=%s flag=0x%x pflag=0x%x", path, info->flags, flags);
  return op.answer();
}

int xmp_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* info) {
  op_report op;
  const ssize_t count = vfs_read(file_of(info), buf, size, offset);
  op.finish(count);
  LOG_OP(op, "path=%s off=%" PRId64 " len=%zux ret=%zd", path, offset, size, count);
  return op.answer();
}

int xmp_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* info) {
  // A file that was opened to append can still be mapped, or have that flag taken away.
  const auto write = (info->flags & O_APPEND) != 0 && info->writepage == 0 ? vfs_write : vfs_write_in_place;
  op_report op;
  const ssize_t count = write(file_of(info), buf, size, offset);
  op.finish(count);
  LOG_OP(op, "path=%s off=%" PRId64 " len=%zux ret=%zd", path, offset, size, count);
  return op.answer();
}

/// By the handle where the volume can: the path may have passed to another file behind the mount.
int xmp_ftruncate(const char* path, off_t size, fuse_file_info* info) {
  op_report op;
  op.finish(vfs_ftruncate(file_of(info), size));
  if (op.code() == VERR_UNSUPPORTED) return xmp_truncate(path, size);
  LOG_OP(op, "path=[%s] len=%" PRId64, path, size);
  return op.answer();
}

/// The kernel takes ENOSYS from a flush or an fsync for success, and never asks again.
int write_back_answer(const op_report& op) { return op.answer() == -ENOSYS ? -EIO : op.answer(); }

int xmp_fsync(const char* path, int /*datasync*/, fuse_file_info* info) {
  op_report op;
  op.finish(vfs_fsync(file_of(info)));
  LOG_OP(op, "path=%s", path);
  return write_back_answer(op);
}

/// Its answer is that of the user's close(), and so the last chance to report that bytes were not stored.
int xmp_flush(const char* path, fuse_file_info* info) {
  if (myfuse_timing()) PL_LOG(LOG2_DBG, "==>\n");
  op_report op;
  op.finish(vfs_finish(file_of(info)));
  if (op.failed()) LOG_OP(op, "path=%s", path);
  return write_back_answer(op);
}

/// No user waits for its answer.
int xmp_release_i(const char* path, fuse_file_info* info) {
  const uint64_t start = os_mono_ms();
  if (myfuse_timing()) PL_LOG(LOG2_DBG, "==>\n");
  op_report op;
  op.finish(vfs_release(file_of(info)));
  if (op.failed()) LOG_OP(op, "path=%s", path);
  fuse_time_use_check(start, path, "xmp_release");
  return 0;
}

}  // namespace

constexpr fuse_operations myfuse_ops{
    .getattr = xmp_getattr,
    .readlink = xmp_readlink,
    .mknod = xmp_mknod,
    .mkdir = xmp_mkdir,
    .unlink = xmp_unlink,
    .rmdir = xmp_rmdir,
    .symlink = xmp_symlink,
    .rename = xmp_rename,
    .link = xmp_link,
    .chmod = xmp_chmod,
    .chown = xmp_chown,
    .truncate = xmp_truncate,
    .open = xmp_open,
    .read = xmp_read,
    .write = xmp_write,
    .statfs = xmp_statfs,
    .flush = xmp_flush,
    .release = xmp_release_i,
    .fsync = xmp_fsync,
    .setxattr = xmp_setxattr,
    .getxattr = xmp_getxattr,
    .listxattr = xmp_listxattr,
    .removexattr = xmp_removexattr,
    .opendir = xmp_opendir,
    .readdir = xmp_readdir_i,
    .releasedir = xmp_releasedir_i,
    .access = xmp_access,
    .create = xmp_create,
    .ftruncate = xmp_ftruncate,
    .utimens = xmp_utimens,
    // Without it the library silently drops a request that sets only one of the two times.
    .flag_utime_omit_ok = 1,
};
