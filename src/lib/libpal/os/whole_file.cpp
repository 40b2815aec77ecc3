#include "libpal/os/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/os/file_control.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/volume.h"
#include "libpal/string/bounded.h"
#include "libpal/string/path.h"
#include "libpal/string/search.h"
#include "libpal/string/str_buf.h"
#include "libpal/utils/size_text.h"

namespace {

constexpr size_t BOM_SIZE = sizeof UTF8_BOM - 1;

int close_stream(FILE* stream) { return std::fclose(stream); }
using stream_ptr = pl_owner<FILE, close_stream>;

stream_ptr open_to_read(const char* path) { return stream_ptr{std::fopen(path, "rbe")}; }

/// Hands the rest of the stream to `take`, piece by piece. Answers false when reading or `take` fails.
template <typename Take>
bool read_to_end(FILE* stream, Take take) {
  char chunk[4096];
  while (const size_t got = std::fread(chunk, 1, sizeof chunk, stream)) {
    if (!take(chunk, got)) return false;
  }
  return std::ferror(stream) == 0;
}

str_buf_ptr read_whole(const char* path) {
  const stream_ptr stream = open_to_read(path);
  str_buf_ptr bytes{stream ? str_buf_new() : nullptr};
  const auto append = [&](const char* data, size_t size) { return str_buf_append(bytes.get(), data, size) >= 0; };
  if (bytes && !read_to_end(stream.get(), append)) bytes.reset();
  return bytes;
}

bool write_bytes(FILE* stream, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, size, 1, stream) == 1;
}

/// Replaces the file by what `fill` writes. A full disk may show only at the close.
template <typename Fill>
int write_whole(const char* path, Fill fill) {
  os_mkdir_parent(path);
  stream_ptr stream{std::fopen(path, "wbe")};
  return stream && fill(stream.get()) && close_stream(stream.release()) == 0 ? 0 : -1;
}

}  // namespace

char* os_cat(const char* path) {
  str_buf_ptr text = read_whole(path);
  return text && text->data[0] != '\0' ? str_buf_take(text.release()) : nullptr;
}

char* os_cat_bin(const char* path, size_t* size) {
  str_buf_ptr bytes = read_whole(path);
  if (size != nullptr) *size = bytes ? bytes->len : 0;
  return bytes ? str_buf_take(bytes.release()) : nullptr;
}

char* os_cat_bin_str(const char* path) {
  str_buf_ptr bytes = read_whole(path);
  return bytes ? str_buf_take_str(bytes.release()) : nullptr;
}

int os_file_write_text(const char* path, const char* text) { return os_file_write_bin(path, text, std::strlen(text)); }

int os_file_write_bin(const char* path, const void* data, size_t size) {
  return write_whole(path, [&](FILE* stream) { return write_bytes(stream, data, size); });
}

int os_file_copy(const char* from, const char* to) {
  const stream_ptr source = open_to_read(from);
  if (!source) return -1;

  // Opening the destination empties it, so what is bound to fail is refused before.
  const std::string destination = std::string{to} + (path_has_sep_tail(to) ? path_basename(from) : "");
  if (const bool is_dir = os_is_dir(from) == 1; is_dir || os_is_same_file(from, destination.c_str())) {
    errno = is_dir ? EISDIR : EINVAL;
    return -1;
  }
  return write_whole(destination.c_str(), [&](FILE* stream) {
    return read_to_end(source.get(), [&](const char* data, size_t size) { return write_bytes(stream, data, size); });
  });
}

int os_file_touch(const char* path) {
  if (os_file_exist(path) < 0) os_mkdir_parent(path);
  return os_file_touch_verbatim(path);
}

int os_file_touch_verbatim(const char* path) {
  const int exists = os_file_exist(path);
  if (exists == 1) return 0;
  if (exists == 0) {
    errno = EACCES;
    return -1;
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, OS_NEW_FILE_MODE);
  return fd >= 0 ? close(fd) : -1;
}

int os_file_touch_now(const char* path) {
  os_timespec now;
  os_time_now(&now);
  now.nsec = 0;
  const os_file_times times{now, now, now};
  const os_file_ptr file{os_file_open(path, OS_FILE_READ)};
  return os_file_futimens(file.get(), &times) ? 0 : -1;
}

int os_remove_any(const char* path) { return os_remove2(path) == 0 ? 0 : os_rmdir2(path); }

int os_file_save_space_check(const char* path, uint64_t size) {
  const unique_fd file{open(path, O_RDWR | O_CREAT | O_CLOEXEC, OS_NEW_FILE_MODE)};
  struct stat status;
  if (!file || fstat(file.get(), &status) != 0) return -1;
  if (static_cast<uint64_t>(status.st_size) >= size) return 0;

  if (ftruncate(file.get(), static_cast<off_t>(size)) != 0) return -1;
  if (ftruncate(file.get(), status.st_size) == 0) return 0;
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "ftruncate error:");
  return -1;
}

int os_file_space_check(const char* path, uint64_t need, char* message) {
  const std::string dir{path, path_basename(path)};
  os_volume_info volume;
  if (get_popen_val(dir.c_str(), &volume) != 0) return -1;
  if (volume.free_bytes >= need) return 0;

  str_sprintf_s2(message, PL_MAX_PATH, "%s free=[%s] ", dir.c_str(), str_size_fmt(volume.free_bytes, 0));
  strcat_printf2(message, PL_MAX_PATH, " need=[%s] not enough space", str_size_fmt(need, 0));
  return 1;
}

int os_file_skip_bom(FILE* stream) {
  char head[BOM_SIZE];
  const bool marked = std::fread(head, BOM_SIZE, 1, stream) == 1 && std::memcmp(head, UTF8_BOM, BOM_SIZE) == 0;
  return std::fseek(stream, marked ? BOM_SIZE : 0, SEEK_SET);
}

bool os_file_write_bom(FILE* stream) { return write_bytes(stream, UTF8_BOM, BOM_SIZE); }
