// The back-ends of the standard streams and the pseudo devices. None of them has a position or a size.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/os/fd_table.h"
#include "libpal/os/file_control.h"
#include "libpal/os/posix/backends.h"
#include "libpal/utils/random.h"

namespace {

// Not 0, because the transfer functions below refuse a zero handle. It equals the handle of
// descriptor 0, but the null, zero and random back-ends never turn it into a descriptor.
constexpr os_handle PSEUDO_DEVICE_HANDLE = 1;

// Leaves the descriptor open, so closing a file on stdout does not close descriptor 1 for the rest
// of the process.
bool os_comm_file_exit(os_handle /*file*/) { return true; }
bool os_comm_file_sync(os_handle /*file*/) { return true; }
bool os_comm_file_truncate(os_handle /*file*/, int64_t /*length*/) { return true; }
// Reports position 0 for every request instead of failing, so success does not mean that anything
// moved.
int64_t os_comm_file_seek(os_handle /*file*/, int64_t /*offset*/, int /*whence*/) { return 0; }
int64_t os_comm_file_offset(os_handle /*file*/) { return 0; }
int64_t os_comm_file_size(os_handle /*file*/) { return 0; }

// The code decides what arg must point to: an os_file_info or a uint32_t. An unknown code leaves
// arg untouched.
bool os_comm_file_ioctl(os_handle /*file*/, int code, void* arg, size_t /*arg_size*/) {
  switch (code) {
    case OS_FILE_GET_INFO:
      *static_cast<os_file_info*>(arg) = {.type = OS_FILE_TYPE_STREAM, .block_size = OS_DEFAULT_BLOCK_SIZE};
      return true;
    case OS_FILE_GET_ERROR_CLASS: *static_cast<uint32_t*>(arg) = OS_FILE_ERROR_NONE; return true;
    default: errno = EOPNOTSUPP; return false;
  }
}

// One system call, so the count may be short. The handle is the descriptor plus one: handle 1
// reads descriptor 0.
ssize_t stream_read(os_handle file, void* data, size_t size) {
  return PL_VERIFY(file != 0, "file") ? read(os_handle_to_fd(file), data, size) : -1;
}

ssize_t stream_write(os_handle file, const void* data, size_t size) {
  return PL_VERIFY(file != 0, "file") ? write(os_handle_to_fd(file), data, size) : -1;
}

// Output may be redirected to a regular file, so the request goes on to the descriptor, unlike
// that for stdin.
bool stream_sync(os_handle file) { return fsync(os_handle_to_fd(file)) == 0; }

ssize_t zero_read(os_handle file, void* data, size_t size) {
  if (!PL_VERIFY(file != 0 && data != nullptr, "file && data")) return -1;
  std::memset(data, 0, size);
  return static_cast<ssize_t>(size);
}

ssize_t random_read(os_handle file, void* data, size_t size) {
  return PL_VERIFY(file != 0 && data != nullptr, "file && data") ? memory_random(data, size) : -1;
}

// Claims the full size without looking at the data, so a caller sees a complete write and does not
// retry.
ssize_t null_write(os_handle file, const void* data, size_t size) {
  return PL_VERIFY(file != 0 && data != nullptr, "file && data") ? static_cast<ssize_t>(size) : -1;
}

// Gives a sequential transfer the signature of a positional one by dropping the offset. Two
// positional reads of stdin at offset 0 therefore return successive bytes, not the same ones.
// Transfer is a template argument so that each instance is a plain function whose address fits the
// table.
template <auto Transfer, typename Data>
ssize_t at_any_offset(os_handle file, Data* data, size_t size, int64_t /*offset*/) {
  return Transfer(file, data, size);
}

// Handle is a template argument because the init lambda must capture nothing to become a function
// pointer. The read and write entries stay null until source or sink fills its own pair. A null
// sync leaves truncate null as well.
template <os_handle Handle>
constexpr os_file_ops device(const char* name, bool (*sync)(os_handle)) {
  return {
      .name = name,
      .init = [](const char* /*path*/, os_file_flags /*flags*/) { return Handle; },
      .exit = os_comm_file_exit,
      .sync = sync,
      .truncate = sync != nullptr ? os_comm_file_truncate : nullptr,
      .seek = os_comm_file_seek,
      .offset = os_comm_file_offset,
      .size = os_comm_file_size,
      .ioctl = os_comm_file_ioctl,
  };
}

template <os_handle Handle, os_file_read_proc Read>
constexpr os_file_ops source(const char* name, bool (*sync)(os_handle)) {
  os_file_ops ops = device<Handle>(name, sync);
  ops.read = Read;
  ops.pread = at_any_offset<Read>;
  return ops;
}

template <os_handle Handle, os_file_write_proc Write>
constexpr os_file_ops sink(const char* name, bool (*sync)(os_handle)) {
  os_file_ops ops = device<Handle>(name, sync);
  ops.writ = Write;
  ops.pwrit = at_any_offset<Write>;
  return ops;
}

/// By descriptor number.
constexpr os_file_ops DEFAULT_STREAM_OPS[] = {
    source<os_handle_of_fd(STDIN_FILENO), stream_read>("stdin", os_comm_file_sync),
    sink<os_handle_of_fd(STDOUT_FILENO), stream_write>("stdout", stream_sync),
    sink<os_handle_of_fd(STDERR_FILENO), stream_write>("stderr", stream_sync),
};
// The copies that os_file_set_std_fd_proc may change; the constant table above keeps the values to
// go back to. Indexed by descriptor number. constinit has them ready before any dynamic
// initialiser runs.
constinit os_file_ops g_stream_ops[] = {DEFAULT_STREAM_OPS[0], DEFAULT_STREAM_OPS[1], DEFAULT_STREAM_OPS[2]};

constexpr os_file_ops NULL_OPS = sink<PSEUDO_DEVICE_HANDLE, null_write>("null", os_comm_file_sync);
constexpr os_file_ops ZERO_OPS = source<PSEUDO_DEVICE_HANDLE, zero_read>("zero", nullptr);
constexpr os_file_ops RANDOM_OPS = source<PSEUDO_DEVICE_HANDLE, random_read>("random", nullptr);

// The stream entries point at the changeable copies, so a lookup after a replacement yields the
// replaced functions.
constexpr const os_file_ops* os_file_vdev_list[] = {
    &os_local_file_ops, &g_stream_ops[0], &g_stream_ops[1], &g_stream_ops[2], &NULL_OPS, &ZERO_OPS, &RANDOM_OPS,
};

// Undoes what os_file_set_std_fd_proc can change: the two transfers and the handle. The fd serves
// both as table index and as the source of the handle. A standard file that is null is passed
// over, but its table is still reset.
void reset_stream(int fd, os_file* standard) {
  g_stream_ops[fd].read = DEFAULT_STREAM_OPS[fd].read;
  g_stream_ops[fd].writ = DEFAULT_STREAM_OPS[fd].writ;
  if (standard != nullptr) standard->handle = os_handle_of_fd(fd);
}

}  // namespace

const os_file_ops* os_file_vdev_find(std::string_view name) {
  // Compares the whole name, case included: "null" finds NULL_OPS, "Null" finds nothing.
  const auto* const found = std::ranges::find(os_file_vdev_list, name, &os_file_ops::name);
  return found != std::end(os_file_vdev_list) ? *found : nullptr;
}

bool os_file_set_std_fd_proc(os_file* file, os_handle handle, os_file_read_proc read, os_file_write_proc write) {
  if (!PL_VERIFY(file != nullptr, "ctx")) return false;
  // Recognises a standard stream by the address of its table, not by name, so a file on a copied
  // table is refused.
  auto* const ops = std::ranges::find_if(g_stream_ops, [&](const os_file_ops& each) { return &each == file->ops; });
  if (ops == std::end(g_stream_ops)) {
    PL_LOG(LOG2_ERR, "error: only support stdin|stdout|stderr");
    return false;
  }
  // The handle changes in this file alone, but the functions below change in the shared table, for
  // every file that uses the same stream. A null function keeps the current one.
  file->handle = handle;
  if (read != nullptr) ops->read = read;
  if (write != nullptr) ops->writ = write;
  return true;
}

void os_file_reset_std_fd_proc() {
  reset_stream(STDIN_FILENO, g_os_stdin);
  reset_stream(STDOUT_FILENO, g_os_stdout);
  reset_stream(STDERR_FILENO, g_os_stderr);
}
