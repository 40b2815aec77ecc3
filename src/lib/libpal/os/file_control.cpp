#include "libpal/os/file_control.h"

#include <cerrno>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/os/posix/backends.h"
#include "libpal/os/volume.h"

namespace {

template <typename Record>
bool control(os_file* file, int code, Record record) {
  return os_file_ioctl(file, code, &record, sizeof record);
}

/// The codes whose argument points at a record that the back-end reads or fills.
bool takes_record(int code) {
  switch (code) {
    case OS_FILE_GET_INFO:
    case OS_FILE_GET_ERROR_CLASS:
    case OS_FILE_GET_STAT:
    case OS_FILE_PUNCH_HOLE:
    case OS_FILE_SET_TIMES:
    case OS_FILE_LOCK_RANGE:
    case OS_FILE_SET_OWNER: return true;
    default: return false;
  }
}

}  // namespace

bool os_file_ioctl(os_file* file, int code, void* arg, size_t arg_size) {
  if (file == nullptr || !PL_VERIFY(file->ops->ioctl != nullptr, "ctx->ops->ioctl")) return false;
  if (arg == nullptr && takes_record(code)) {
    errno = EINVAL;
    return false;
  }
  if (!file->ops->ioctl(file->handle, code, arg, arg_size)) return false;

  // The handle of any other back-end is not a descriptor that a device could be asked through.
  if (code == OS_FILE_GET_INFO && file->ops == &os_local_file_ops) {
    os_dev_get_model(os_file_fd(file), static_cast<os_file_info*>(arg)->model, OS_DEV_MODEL_SIZE, file->path);
  }
  return true;
}

bool os_file_fstat(os_file* file, os_file_stat* out) { return os_file_ioctl(file, OS_FILE_GET_STAT, out, sizeof *out); }

bool os_file_get_sparse_ranges(os_file* file, void* record) {
  return os_file_ioctl(file, OS_FILE_GET_SPARSE_RANGES, record, 0);
}

bool os_file_punch_hole(os_file* file, uint32_t kind, uint64_t offset, uint64_t length) {
  return control(file, OS_FILE_PUNCH_HOLE, os_file_range{kind, offset, length});
}

bool os_file_futimens(os_file* file, const os_file_times* times) { return control(file, OS_FILE_SET_TIMES, *times); }

bool os_file_lock(os_file* file, uint32_t kind, uint64_t offset, uint64_t length) {
  return control(file, OS_FILE_LOCK_RANGE, os_file_range{kind, offset, length});
}

bool os_file_fchmod(os_file* file, mode_t mode) {
  return os_file_ioctl(file, OS_FILE_SET_MODE, reinterpret_cast<void*>(uintptr_t{mode}), 0);
}

bool os_file_fchown(os_file* file, uint32_t uid, uint32_t gid) {
  return control(file, OS_FILE_SET_OWNER, os_file_owner{uid, gid});
}

bool os_file_ioctl4(os_file* file) { return os_file_ioctl(file, OS_FILE_IOCTL4, nullptr, 0); }

bool os_file_ioctl10(os_file* file, uintptr_t value, bool flag) {
  return control(file, OS_FILE_IOCTL10, os_file_value_flag{value, flag});
}

bool os_file_ioctl11(os_file* file, void* record) { return os_file_ioctl(file, OS_FILE_IOCTL11, record, 0); }

bool os_file_info_by_path(const char* path, os_file_info* out) {
  const os_file_ptr file{os_file_open(path, OS_FILE_READ)};
  return os_file_ioctl(file.get(), OS_FILE_GET_INFO, out, sizeof *out);
}

bool os_file_read_write_timeout(os_file* file, bool read, uint32_t ms) {
  constexpr uint32_t SECOND = 1000;
  constexpr uint32_t SHORTEST = SECOND;
  constexpr uint32_t LONGEST = 600 * SECOND;
  if (ms < SHORTEST) {
    PL_LOG(LOG2_WARN, "timeout=%us fix=%us error: too short\n", ms / SECOND, SHORTEST / SECOND);
    ms = SHORTEST;
  } else if (ms > LONGEST) {
    PL_LOG(LOG2_WARN, "timeout=%us fix=%us error: too long\n", ms / SECOND, LONGEST / SECOND);
    ms = LONGEST;
  }
  return control(file, read ? OS_FILE_SET_READ_TIMEOUT : OS_FILE_SET_WRITE_TIMEOUT, ms);
}

bool os_file_set_read_timeout(os_file* file, uint32_t ms) { return os_file_read_write_timeout(file, true, ms); }

bool os_file_set_write_timeout(os_file* file, uint32_t ms) { return os_file_read_write_timeout(file, false, ms); }

uint32_t os_file_error_class(uint32_t kind, int code) {
  struct known_error {
    uint32_t kind;
    int code;
    uint32_t error_class;
  };
  static constexpr known_error KNOWN[] = {
      {OS_ERROR_KIND_ERRNO, EIO, OS_FILE_ERROR_IO},           {OS_ERROR_KIND_ERRNO, ENXIO, OS_FILE_ERROR_DEVICE_GONE},
      {OS_ERROR_KIND_WINDOWS, 23, OS_FILE_ERROR_IO},           // Bad checksum.
      {OS_ERROR_KIND_WINDOWS, 1117, OS_FILE_ERROR_IO},         // The device failed the request.
      {OS_ERROR_KIND_WINDOWS, 2, OS_FILE_ERROR_DEVICE_GONE},   // No such file.
      {OS_ERROR_KIND_WINDOWS, 55, OS_FILE_ERROR_DEVICE_GONE},  // The device no longer exists.
  };
  if (code == 0) return OS_FILE_ERROR_NONE;
  for (const known_error& known : KNOWN) {
    if (known.kind == kind && known.code == code) return known.error_class;
  }
  return OS_FILE_ERROR_OTHER;
}
