// The back-end of local files and devices.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/posix/backends.h"

namespace {

constexpr size_t PROBE_STEP = 4096;

os_handle open_with_parents(const char* path, os_file_flags flags, int more_host_flags) {
  if (!PL_VERIFY(path != nullptr, "path")) return 0;
  const os_handle file = os_local_file_open(path, flags, more_host_flags);
  if (file != 0 || (flags & OS_FILE_CREATE) == 0 || errno != ENOENT) return file;

  // Whatever becomes of the parents, the second open tells the caller why it failed.
  os_mkdir_parent(path);
  return os_local_file_open(path, flags, more_host_flags);
}

os_handle os_local_file_init(const char* path, os_file_flags flags) { return open_with_parents(path, flags, 0); }

os_handle os_local_file_open_ex(const char* path, uint32_t access, uint32_t /*share*/, uint32_t disposition,
                                uint32_t /*attributes*/) {
  return open_with_parents(path, os_cflag2pf(access, disposition), disposition == OS_CREATE_NEW ? O_EXCL : 0);
}

/// A slot that is the system call of the same shape.
template <auto Call, typename Data, typename... Offset>
ssize_t transfer(os_handle file, Data* data, size_t size, Offset... offset) {
  if (!PL_VERIFY(file != 0 && data != nullptr, "file && data")) return -1;
  return Call(os_handle_to_fd(file), data, size, offset...);
}

template <auto Call, typename... Offset>
ssize_t transfer_vector(os_handle file, const iovec* list, size_t count, Offset... offset) {
  if (!PL_VERIFY(file != 0 && list != nullptr && count != 0, "file && list && size")) return -1;
  return Call(os_handle_to_fd(file), list, static_cast<int>(count), offset...);
}

/// -1 for what cannot seek.
int64_t end_position(int fd) {
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return -1;
  const off_t end = lseek(fd, 0, SEEK_END);
  lseek(fd, offset, SEEK_SET);
  return end;
}

int64_t block_device_size(int fd) {
  if (uint64_t bytes = 0; ioctl(fd, BLKGETSIZE64, &bytes) == 0) return static_cast<int64_t>(bytes);
  unsigned long sectors = 0;
  return ioctl(fd, BLKGETSIZE, &sectors) == 0 ? static_cast<int64_t>(sectors) * OS_DEFAULT_BLOCK_SIZE : 0;
}

/// Some devices have no position and still serve a positional read, from the data that the next reader would get.
bool can_seek(int fd) { return lseek(fd, 0, SEEK_CUR) >= 0; }

bool reads_in_full(int fd, size_t size, int64_t offset) {
  alignas(PROBE_STEP) char block[PROBE_STEP];  // Aligned for a descriptor that does direct I/O.
  return pread(fd, block, size, offset) == static_cast<ssize_t>(size);
}

}  // namespace

os_handle os_local_file_open(const char* path, os_file_flags flags, int more_host_flags, int dir) {
  return os_local_file_open_posix(path, pl_oflag_2_os(os_pflag_2_local(flags)) | more_host_flags, OS_NEW_FILE_MODE,
                                  dir);
}

os_handle os_local_file_open_posix(const char* path, int host_flags, mode_t mode, int dir) {
  // A daemon leads its own session: a terminal that it opened without O_NOCTTY would become its controlling one, and
  // a key typed there or a hang-up would signal it.
  return os_handle_of_fd(openat(dir, path, host_flags | O_NOCTTY, mode));
}

int64_t os_local_file_size(os_handle file) {
  const int fd = os_handle_to_fd(file);
  if (const int64_t end = end_position(fd); end > 0) return end;

  struct stat status;
  if (fstat(fd, &status) != 0) {
    PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "fstat error: ");
    return -1;
  }
  if (S_ISBLK(status.st_mode)) return block_device_size(fd);
  return status.st_size != 0 ? status.st_size : os_local_file_size_probe(fd);
}

int64_t os_local_file_size_probe(int fd) {
  constexpr int64_t STEP = PROBE_STEP;
  const auto holds_steps = [fd](int64_t count) { return reads_in_full(fd, STEP, (count - 1) * STEP); };
  if (!can_seek(fd)) return 0;

  int64_t held = 0;
  int64_t too_many = 1;
  while (holds_steps(too_many)) {
    if (too_many > INT64_MAX / STEP / 2) return 0;  // It has no end.
    held = too_many;
    too_many *= 2;
  }
  while (too_many - held > 1) {
    const int64_t middle = held + (too_many - held) / 2;
    (holds_steps(middle) ? held : too_many) = middle;
  }
  return held * STEP;
}

uint32_t os_local_file_block_probe(int fd) {
  if (!can_seek(fd)) return 0;
  for (uint32_t size = OS_DEFAULT_BLOCK_SIZE; size <= PROBE_STEP; size *= 2) {
    if (reads_in_full(fd, size, 0)) return size;
  }
  return 0;
}

constinit const os_file_ops os_local_file_ops{
    .name = "file",
    .init = os_local_file_init,
    .open_ex = os_local_file_open_ex,
    .open_posix = [](const char* path, int host_flags,
                     mode_t mode) { return os_local_file_open_posix(path, host_flags, mode); },
    .exit = [](os_handle file) { return close(os_handle_to_fd(file)) == 0; },
    .read = transfer<read>,
    .writ = transfer<write>,
    .pread = transfer<pread>,
    .pwrit = transfer<pwrite>,
    .readv = transfer_vector<readv>,
    .writv = transfer_vector<writev>,
    .preadv = transfer_vector<preadv>,
    .pwritv = transfer_vector<pwritev>,
    .sync = [](os_handle file) { return fsync(os_handle_to_fd(file)) == 0; },
    .truncate = [](os_handle file, int64_t length) { return ftruncate(os_handle_to_fd(file), length) == 0; },
    .seek = [](os_handle file, int64_t offset, int whence) { return lseek(os_handle_to_fd(file), offset, whence); },
    .offset = [](os_handle file) { return lseek(os_handle_to_fd(file), 0, SEEK_CUR); },
    .size = os_local_file_size,
    .ioctl = os_local_file_ioctl,
};
