// The file object: an open file, device, standard stream or attribute behind one table of operations.
//
// An object has no lock. A failure leaves errno for the caller. An operation that the back-end lacks is logged as a
// failed precondition, and fails.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/basic/verr.h"
#include "libpal/os/file_flags.h"

/// A back-end's value for an open file; 0 means none. For a descriptor it is the descriptor plus 1.
using os_handle = uintptr_t;

using os_file_read_proc = ssize_t (*)(os_handle file, void* data, size_t size);
using os_file_write_proc = ssize_t (*)(os_handle file, const void* data, size_t size);

/// A back-end. An empty slot means that it does not support the operation.
struct os_file_ops {
  const char* name;
  os_handle (*init)(const char* path, os_file_flags flags);
  os_handle (*open_ex)(const char* path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attributes);
  os_handle (*open_posix)(const char* path, int host_flags, mode_t mode);
  os_handle (*open_stream)(const char* path, const char* kind, const char* name, os_file_flags flags);
  bool (*exit)(os_handle file);
  os_file_read_proc read;
  os_file_write_proc writ;
  ssize_t (*pread)(os_handle file, void* data, size_t size, int64_t offset);
  ssize_t (*pwrit)(os_handle file, const void* data, size_t size, int64_t offset);
  ssize_t (*readv)(os_handle file, const iovec* list, size_t count);
  ssize_t (*writv)(os_handle file, const iovec* list, size_t count);
  ssize_t (*preadv)(os_handle file, const iovec* list, size_t count, int64_t offset);
  ssize_t (*pwritv)(os_handle file, const iovec* list, size_t count, int64_t offset);
  bool (*sync)(os_handle file);
  bool (*truncate)(os_handle file, int64_t length);
  int64_t (*seek)(os_handle file, int64_t offset, int whence);
  int64_t (*offset)(os_handle file);
  int64_t (*size)(os_handle file);
  bool (*ioctl)(os_handle file, int code, void* arg, size_t arg_size);
};

struct os_file {
  os_handle handle;
  const os_file_ops* ops;
  char* path;  ///< As the caller gave it; for a stream, the whole list.
  bool remove_on_close;
  bool verbatim;  ///< The path was opened as it stands, not normalised.
  bool in_dir;    ///< The path is a name in a directory that the caller opened.
};

/// Opens a local file, or the built-in device that "/dev/" and one of "stdin", "stdout", "stderr", "null", "zero" and
/// "random" name. The path is normalised first. With OS_FILE_CREATE, missing parent directories are made too. A local
/// file is opened non-blocking and close-on-exec. No local open makes a terminal the controlling one.
[[nodiscard]] os_file* os_file_open(const char* path, os_file_flags flags);
/// As os_file_open, from an OS_ACCESS_ mask and a creation disposition. `security` is ignored.
[[nodiscard]] os_file* os_file_open_ex(const char* path, uint32_t access, uint32_t share, const void* security,
                                       uint32_t disposition, uint32_t attributes);
/// Chooses the back-end as os_file_open does, but adds no flag and makes no directory.
[[nodiscard]] os_file* os_file_open_posix(const char* path, pl_oflags flags, mode_t mode);

/// The same three for a name that is data: it reaches the system byte for byte, in one call. It always names a local
/// file, no directory is made for it, and the descriptor is close-on-exec.
[[nodiscard]] os_file* os_file_open_verbatim(const char* path, os_file_flags flags);
[[nodiscard]] os_file* os_file_open_ex_verbatim(const char* path, uint32_t access, uint32_t disposition);
[[nodiscard]] os_file* os_file_open_posix_verbatim(const char* path, pl_oflags flags, mode_t mode);

/// As os_file_open_posix_verbatim, for the entry `name` of the open directory `dir`. The object knows `name` alone, so
/// it cannot remove its file on close.
[[nodiscard]] os_file* os_file_open_posix_at(int dir, const char* name, pl_oflags flags, mode_t mode);

/// The object is gone also when the close fails.
bool os_file_close(os_file* file);
using os_file_ptr = pl_owner<os_file, os_file_close>;

/// Each is one transfer, which may be short. It answers the count, 0 at the end of the file, or -1.
ssize_t os_file_read(os_file* file, void* data, size_t size);
ssize_t os_file_write(os_file* file, const void* data, size_t size);
ssize_t os_file_pread(os_file* file, void* data, size_t size, int64_t offset);
ssize_t os_file_pwrit(os_file* file, const void* data, size_t size, int64_t offset);
ssize_t os_file_readv(os_file* file, const iovec* list, size_t count);
ssize_t os_file_writv(os_file* file, const iovec* list, size_t count);
ssize_t os_file_preadv(os_file* file, const iovec* list, size_t count, int64_t offset);
ssize_t os_file_pwritv(os_file* file, const iovec* list, size_t count, int64_t offset);

bool os_file_fsync(os_file* file);
bool os_file_ftruncate(os_file* file, int64_t length);
/// Answers the new offset, or -1.
int64_t os_file_seek(os_file* file, int64_t offset, int whence);
int64_t os_file_offset(os_file* file);
/// A device that tells no size is measured by reading, in steps of 4096 bytes. What cannot seek is never read.
int64_t os_file_size(os_file* file);

/// Meaningful only for a local file or a standard stream.
int os_file_fd(const os_file* file);
os_handle os_file_handle(const os_file* file);
const char* os_file_get_path(const os_file* file);
/// Closing then removes the file; for an attribute, the attribute alone; for a built-in device, nothing. Fails with
/// EINVAL for a file opened by a name in a directory.
bool os_file_set_remove_on_close(os_file* file, bool remove);

/// Gives a standard object another handle, and its back-end other procedures where they are not null. The procedures
/// serve every object of that back-end until the reset. Neither routine takes a lock.
bool os_file_set_std_fd_proc(os_file* file, os_handle handle, os_file_read_proc read, os_file_write_proc write);
void os_file_reset_std_fd_proc();

/// Claims normalised paths for a back-end of its own, by answering its table; null leaves the path to others.
struct os_file_prober {
  const char* name;
  const os_file_ops* (*probe)(const char* path);
};

/// For start-up: takes no lock, and keeps the pointer for ever. Answers -1 when all four places are taken.
int os_file_prober_add(const os_file_prober* prober);
/// For shut-down: forgets every prober, so that a library started again registers its own afresh.
void os_file_prober_exit();

/// The status code of errno.
verrno os_file_last_verr();
/// Fills `err` from errno. Answers 0.
int os_file_last_vperror(const os_file* file, verr_info* err);
