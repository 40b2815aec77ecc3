// What an open file can do besides moving bytes. A routine that answers false has left errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/os/file.h"
#include "libpal/os/file_stat.h"

/// The control codes, each with its argument. The numbers travel on the wire.
inline constexpr int OS_FILE_GET_INFO = 0;           ///< os_file_info
inline constexpr int OS_FILE_GET_ERROR_CLASS = 1;    ///< uint32_t: the class of errno
inline constexpr int OS_FILE_GET_STAT = 2;           ///< os_file_stat
inline constexpr int OS_FILE_GET_SPARSE_RANGES = 3;  ///< No back-end answers it.
inline constexpr int OS_FILE_IOCTL4 = 4;             ///< Nothing; a local file accepts and ignores it.
inline constexpr int OS_FILE_PUNCH_HOLE = 5;         ///< os_file_range
inline constexpr int OS_FILE_SET_TIMES = 6;          ///< os_file_times
inline constexpr int OS_FILE_LOCK_RANGE = 7;         ///< os_file_range
inline constexpr int OS_FILE_SET_READ_TIMEOUT = 8;   ///< uint32_t: milliseconds
inline constexpr int OS_FILE_SET_WRITE_TIMEOUT = 9;  ///< uint32_t: milliseconds
inline constexpr int OS_FILE_IOCTL10 = 10;           ///< os_file_value_flag; a local file refuses it.
inline constexpr int OS_FILE_IOCTL11 = 11;           ///< A local file refuses it.
inline constexpr int OS_FILE_SET_MODE = 12;          ///< The mode itself, in place of a pointer.
inline constexpr int OS_FILE_SET_OWNER = 13;         ///< os_file_owner

inline constexpr size_t OS_DEV_MODEL_SIZE = 128;

struct os_file_info {
  uint32_t type;  ///< One of OS_FILE_TYPE_, without flags.
  uint64_t size;
  uint64_t offset;
  uint32_t block_size;
  char model[OS_DEV_MODEL_SIZE];  ///< Of the device, when the file is one.
};

/// The kind of a lock: one of the first three, to which OS_FILE_LOCK_TRY may be added.
inline constexpr uint32_t OS_FILE_LOCK_SHARED = 1;
inline constexpr uint32_t OS_FILE_LOCK_EXCLUSIVE = 2;
inline constexpr uint32_t OS_FILE_LOCK_RELEASE = 3;
inline constexpr uint32_t OS_FILE_LOCK_KIND_MASK = 0xf;
inline constexpr uint32_t OS_FILE_LOCK_TRY = 0x10;

struct os_file_range {
  uint32_t kind;
  uint64_t offset;
  uint64_t length;  ///< For a lock, 0 reaches to the end of the file.
};

struct os_file_owner {
  uint32_t uid;
  uint32_t gid;
};

struct os_file_value_flag {
  uintptr_t value;  ///< A number, or the address of a text.
  bool flag;
};

bool os_file_ioctl(os_file* file, int code, void* arg, size_t arg_size);

bool os_file_fstat(os_file* file, os_file_stat* out);
bool os_file_get_sparse_ranges(os_file* file, void* record);
bool os_file_punch_hole(os_file* file, uint32_t kind, uint64_t offset, uint64_t length);
/// A slot of 0 seconds leaves its time as it is, unless it is OS_FILE_TIME_NOW.
bool os_file_futimens(os_file* file, const os_file_times* times);
/// Locks belong to the process: they do not keep its threads apart.
bool os_file_lock(os_file* file, uint32_t kind, uint64_t offset, uint64_t length);
bool os_file_fchmod(os_file* file, mode_t mode);
bool os_file_fchown(os_file* file, uint32_t uid, uint32_t gid);
bool os_file_ioctl4(os_file* file);
bool os_file_ioctl10(os_file* file, uintptr_t value, bool flag);
bool os_file_ioctl11(os_file* file, void* record);
bool os_file_info_by_path(const char* path, os_file_info* out);

/// A time-out is brought into the range of 1 to 600 seconds, with a warning.
bool os_file_read_write_timeout(os_file* file, bool read, uint32_t ms);
bool os_file_set_read_timeout(os_file* file, uint32_t ms);
bool os_file_set_write_timeout(os_file* file, uint32_t ms);

/// Whose error numbers os_file_error_class is given.
inline constexpr uint32_t OS_ERROR_KIND_WINDOWS = 1;
inline constexpr uint32_t OS_ERROR_KIND_ERRNO = 2;

inline constexpr uint32_t OS_FILE_ERROR_NONE = 0;
inline constexpr uint32_t OS_FILE_ERROR_IO = 1;
inline constexpr uint32_t OS_FILE_ERROR_DEVICE_GONE = 2;
inline constexpr uint32_t OS_FILE_ERROR_OTHER = 3;

uint32_t os_file_error_class(uint32_t kind, int code);

/// Record locks on a descriptor. They answer 0 or -1, and go on waiting after a signal.
int os_file_lock_range(int fd, uint32_t kind, uint64_t start, uint64_t length);
int os_file_unlock_range(int fd, uint32_t kind, uint64_t start, uint64_t length);
