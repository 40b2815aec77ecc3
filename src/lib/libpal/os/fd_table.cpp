#include "libpal/os/fd_table.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "libpal/basic/log.h"
#include "libpal/os/path_ops.h"
#include "libpal/vfile/vfile.h"

constinit os_file* g_os_stdin = nullptr;
constinit os_file* g_os_stdout = nullptr;
constinit os_file* g_os_stderr = nullptr;

namespace {

constexpr std::array STANDARD_OBJECTS{&g_os_stdin, &g_os_stdout, &g_os_stderr};

bool is_standard_index(int index) { return index >= 0 && index < std::ssize(STANDARD_OBJECTS); }

/// The standard objects belong to their globals, at whatever index they stand.
bool close_unless_standard(os_file* file) {
  return std::ranges::any_of(STANDARD_OBJECTS, [&](os_file** standard) { return *standard == file; }) ||
         os_file_close(file);
}

struct fd_table {
  std::mutex mutex;  ///< Taken before the lock of a buffered standard stream. Guards everything below.
  std::vector<os_file*> slots;

  os_file* at(int index) const { return index >= 0 && index < std::ssize(slots) ? slots[index] : nullptr; }

  /// Answers the object that stood there, which no stream refers to any more.
  os_file* replace(int index, os_file* file) {
    if (is_standard_index(index)) zbfile_set_std_handle(index, file != nullptr ? file : *STANDARD_OBJECTS[index]);
    return std::exchange(slots[index], file);
  }
};

fd_table& pl_fd_table() {
  static auto* const table = new fd_table;  // Never destroyed: a thread may still call at exit.
  return *table;
}

template <auto Operation, typename... Args>
auto on_object(int index, Args... args) {
  fd_table& table = pl_fd_table();
  std::unique_lock lock{table.mutex};
  os_file* const file = table.at(index);
  lock.unlock();
  return file != nullptr ? Operation(file, args...) : -1;
}

}  // namespace

int pl_std_init() {
  fd_table& table = pl_fd_table();
  const std::lock_guard lock{table.mutex};
  if (g_os_stdin != nullptr) return 0;

  g_os_stdin = os_file_open("/dev/stdin", OS_FILE_READ);
  g_os_stdout = os_file_open("/dev/stdout", OS_FILE_WRITE);
  g_os_stderr = os_file_open("/dev/stderr", OS_FILE_WRITE);
  table.slots = {g_os_stdin, g_os_stdout, g_os_stderr};
  return 0;
}

int pl_std_exit() {
  fd_table& table = pl_fd_table();
  const std::lock_guard lock{table.mutex};
  for (int index = 0; is_standard_index(index); ++index) zbfile_set_std_handle(index, nullptr);

  for (os_file* const file : std::exchange(table.slots, {})) {
    if (file != nullptr) close_unless_standard(file);
  }
  for (os_file** const standard : STANDARD_OBJECTS) {
    if (*standard != nullptr) os_file_close(std::exchange(*standard, nullptr));
  }
  return 0;
}

bool os_file_is_std_default(int index, const os_file* file) {
  return is_standard_index(index) && file != nullptr && file == *STANDARD_OBJECTS[index];
}

int pl_open(const char* path, pl_oflags flags, mode_t mode) {
  os_file* const file = os_file_open_posix(path, flags, mode);
  if (file == nullptr) return -1;

  fd_table& table = pl_fd_table();
  const std::lock_guard lock{table.mutex};
  const auto index = static_cast<int>(std::ranges::find(table.slots, nullptr) - table.slots.begin());
  if (index == std::ssize(table.slots)) table.slots.push_back(nullptr);
  table.replace(index, file);
  return index;
}

int pl_close(int index) {
  fd_table& table = pl_fd_table();
  const std::lock_guard lock{table.mutex};
  return table.at(index) != nullptr && close_unless_standard(table.replace(index, nullptr)) ? 0 : -1;
}

int pl_dup2(int from, int to) {
  fd_table& table = pl_fd_table();
  const std::lock_guard lock{table.mutex};
  if (table.at(from) == nullptr || table.at(to) == nullptr) return -1;
  if (from != to) close_unless_standard(table.replace(to, table.replace(from, nullptr)));
  return to;
}

ssize_t pl_read(int index, void* data, size_t size) { return on_object<os_file_read>(index, data, size); }

ssize_t pl_write(int index, const void* data, size_t size) { return on_object<os_file_write>(index, data, size); }

ssize_t pl_pread(int index, void* data, size_t size, int64_t offset) {
  return on_object<os_file_pread>(index, data, size, offset);
}

ssize_t pl_pwrite(int index, const void* data, size_t size, int64_t offset) {
  return on_object<os_file_pwrit>(index, data, size, offset);
}

int64_t pl_lseek(int index, int64_t offset, int whence) { return on_object<os_file_seek>(index, offset, whence); }

int pl_access(const char* path, int mask) { return os_access(path, mask); }
int pl_mkdir(const char* path, mode_t mode) { return os_mkdir(path, mode); }
int pl_unlink(const char* path) { return os_unlink(path); }
int pl_remove(const char* path) { return os_remove(path); }
int pl_rmdir(const char* path) { return os_rmdir(path); }
int pl_rename(const char* from, const char* to) { return os_rename2(from, to); }
int pl_link(const char* existing, const char* new_path) { return os_link(existing, new_path); }
int pl_symlink(const char* target, const char* link_path) { return os_symlink(target, link_path); }

int pl_stat(const char* /*path*/, os_file_stat* /*out*/) {
  PL_LOG(LOG2_ERR, "no imp!");
  errno = ENOSYS;
  return -1;
}

int pl_lstat(const char* path, os_file_stat* out) { return pl_stat(path, out); }
