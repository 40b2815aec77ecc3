// The control codes of a local file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/os/file_control.h"
#include "libpal/os/posix/backends.h"

namespace {

uint32_t block_size_of(int fd, mode_t mode) {
  if (S_ISDIR(mode)) return OS_DEFAULT_BLOCK_SIZE;
  if (int sector = 0; S_ISBLK(mode) && ioctl(fd, BLKSSZGET, &sector) == 0 && sector > 0) return sector;
  return std::max(os_local_file_block_probe(fd), OS_DEFAULT_BLOCK_SIZE);
}

bool get_info(int fd, os_file_info& info) {
  info = {};
  struct stat status;
  if (fstat(fd, &status) != 0) return false;

  info.type = S_ISDIR(status.st_mode)   ? OS_FILE_TYPE_DIR
              : S_ISBLK(status.st_mode) ? OS_FILE_TYPE_BLOCK
                                        : OS_FILE_TYPE_FILE;
  info.block_size = block_size_of(fd, status.st_mode);
  info.size = status.st_size != 0 ? status.st_size : std::max<int64_t>(os_local_file_size(os_handle_of_fd(fd)), 0);
  info.offset = std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0);
  return true;
}

bool get_stat(int fd, os_file_stat* out) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "fstat error: ");
    return false;
  }
  os_file_stat_from_posix(&status, out);
  return true;
}

/// For a system without futimens. The older call sets both times, so one that is to stay is given its present value.
bool set_times_in_microseconds(int fd, const os_timespec& access, const os_timespec& modification) {
  os_file_stat present;
  if (!get_stat(fd, &present)) return false;

  const auto in_microseconds = [](os_timespec slot, const os_timespec& kept) {
    if (os_file_time_is_omit(slot)) slot = kept;
    if (os_file_time_is_now(slot)) os_time_now(&slot);
    const timespec time = os_file_time_2_posix(slot);
    return timeval{.tv_sec = time.tv_sec, .tv_usec = time.tv_nsec / 1000};
  };
  const timeval times[] = {in_microseconds(access, present.atime), in_microseconds(modification, present.mtime)};
  return futimes(fd, times) == 0;
}

bool set_times(int fd, const os_file_times& asked) {
  const auto zero_omits = [](const os_timespec& slot) {
    return slot.sec != 0 || os_file_time_is_now(slot) ? slot : OS_FILE_TIME_OMIT;
  };
  const os_timespec access = zero_omits(asked.atime);
  const os_timespec modification = zero_omits(asked.mtime);
  const timespec times[] = {os_file_time_2_posix(access), os_file_time_2_posix(modification)};
  return futimens(fd, times) == 0 || set_times_in_microseconds(fd, access, modification);
}

bool punch_hole(int fd, const os_file_range& range) {
  return fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(range.offset),
                   static_cast<off_t>(range.length)) == 0;
}

bool lock_or_release(int fd, const os_file_range& range) {
  const bool release = (range.kind & OS_FILE_LOCK_KIND_MASK) == OS_FILE_LOCK_RELEASE;
  return (release ? os_file_unlock_range : os_file_lock_range)(fd, range.kind, range.offset, range.length) == 0;
}

int set_record_lock(int fd, int command, short type, uint64_t start, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  return TEMP_FAILURE_RETRY(fcntl(fd, command, &lock)) == 0 ? 0 : -1;
}

}  // namespace

bool os_local_file_ioctl(os_handle file, int code, void* arg, size_t /*arg_size*/) {
  if (!PL_VERIFY(file != 0, "file")) return false;
  const int fd = os_handle_to_fd(file);
  switch (code) {
    case OS_FILE_GET_INFO: return get_info(fd, *static_cast<os_file_info*>(arg));
    case OS_FILE_GET_ERROR_CLASS:
      *static_cast<uint32_t*>(arg) = os_file_error_class(OS_ERROR_KIND_ERRNO, errno);
      return true;
    case OS_FILE_GET_STAT: return get_stat(fd, static_cast<os_file_stat*>(arg));
    case OS_FILE_GET_SPARSE_RANGES:
      PL_LOG(LOG2_ERR, "OS_FILE_GET_SPARSE_RANGES not imp!");
      errno = EOPNOTSUPP;
      return false;
    case OS_FILE_IOCTL4:
    case OS_FILE_SET_READ_TIMEOUT:
    case OS_FILE_SET_WRITE_TIMEOUT: return true;
    case OS_FILE_PUNCH_HOLE: return punch_hole(fd, *static_cast<const os_file_range*>(arg));
    case OS_FILE_SET_TIMES: return set_times(fd, *static_cast<const os_file_times*>(arg));
    case OS_FILE_LOCK_RANGE: return lock_or_release(fd, *static_cast<const os_file_range*>(arg));
    case OS_FILE_SET_MODE: return fchmod(fd, static_cast<mode_t>(reinterpret_cast<uintptr_t>(arg))) == 0;
    case OS_FILE_SET_OWNER: {
      const auto* const owner = static_cast<const os_file_owner*>(arg);
      return fchown(fd, owner->uid, owner->gid) == 0;
    }
    default: errno = EPERM; return false;
  }
}

int os_file_lock_range(int fd, uint32_t kind, uint64_t start, uint64_t length) {
  const bool shared = (kind & OS_FILE_LOCK_KIND_MASK) == OS_FILE_LOCK_SHARED;
  const bool waits = (kind & OS_FILE_LOCK_TRY) == 0;
  return set_record_lock(fd, waits ? F_SETLKW : F_SETLK, shared ? F_RDLCK : F_WRLCK, start, length);
}

int os_file_unlock_range(int fd, uint32_t /*kind*/, uint64_t start, uint64_t length) {
  return set_record_lock(fd, F_SETLK, F_UNLCK, start, length);
}
