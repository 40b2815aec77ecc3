// The five things that a stream can stand on without an extension.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "libpal/memory/alloc.h"
#include "libpal/os/file.h"
#include "libpal/os/process.h"
#include "libpal/vfile/stream.h"

namespace {

os_file* file_of(void* handle) { return static_cast<os_file*>(handle); }
FILE* temporary_of(void* handle) { return static_cast<FILE*>(handle); }
int descriptor_of(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

struct memory_text {
  std::string_view text;
  size_t position;
  os_text storage;  ///< Null when the text is the caller's.
};

void* memory_open(void* /*user*/, const char* text, os_file_flags /*flags*/) {
  return os_new<memory_text>(memory_text{.text = text});
}

int memory_close(void* handle) {
  os_delete(static_cast<memory_text*>(handle));
  return 0;
}

int64_t memory_seek(void* handle, int64_t offset, int whence) {
  auto& memory = *static_cast<memory_text*>(handle);
  const int64_t size = std::ssize(memory.text);
  const int64_t base = whence == SEEK_END ? size : whence == SEEK_CUR ? static_cast<int64_t>(memory.position) : 0;
  if (whence < SEEK_SET || whence > SEEK_END || offset < -base || offset > size - base) {
    errno = EINVAL;
    return -1;
  }
  memory.position = static_cast<size_t>(base + offset);
  return base + offset;
}

ssize_t memory_read(void* handle, void* data, size_t size) {
  auto& memory = *static_cast<memory_text*>(handle);
  const size_t count = memory.text.copy(static_cast<char*>(data), size, memory.position);
  memory.position += count;
  return static_cast<ssize_t>(count);
}

void* command_open(void* /*user*/, const char* command, os_file_flags /*flags*/) {
  char* captured_output = nullptr;
  char* captured_errors = nullptr;
  os_popen_capture_sh(command, &captured_output, &captured_errors);
  os_text output{captured_output};
  os_text errors{captured_errors};
  if (!output || !errors) return nullptr;

  os_text& chosen = output[0] != '\0' ? output : errors;
  return os_new<memory_text>(memory_text{.text = chosen.get(), .storage = std::move(chosen)});
}

void* temporary_open(void* /*user*/, const char* /*path*/, os_file_flags /*flags*/) {
  FILE* const file = std::tmpfile();
  if (file == nullptr) return nullptr;
  // The stream above does the buffering; a second buffer would hold back the news of a full disk.
  std::setvbuf(file, nullptr, _IONBF, 0);
  fcntl(fileno(file), F_SETFD, FD_CLOEXEC);
  return file;
}

int64_t temporary_seek(void* handle, int64_t offset, int whence) {
  return fseeko(temporary_of(handle), offset, whence) == 0 ? ftello(temporary_of(handle)) : -1;
}

template <auto Transfer, typename Data>
ssize_t temporary_transfer(void* handle, Data* data, size_t size) {
  FILE* const file = temporary_of(handle);
  std::clearerr(file);
  const size_t count = Transfer(data, 1, size, file);
  return count == 0 && std::ferror(file) != 0 ? -1 : static_cast<ssize_t>(count);
}

}  // namespace

constinit const zbfile_drv vfile_os_file_drv{
    .open = [](void* /*user*/, const char* path, os_file_flags flags) -> void* { return os_file_open(path, flags); },
    .close = [](void* handle) { return os_file_close(file_of(handle)) ? 0 : -1; },
    .seek = [](void* handle, int64_t offset, int whence) { return os_file_seek(file_of(handle), offset, whence); },
    .read = [](void* handle, void* data, size_t size) { return os_file_read(file_of(handle), data, size); },
    .write = [](void* handle, const void* data, size_t size) { return os_file_write(file_of(handle), data, size); },
    .flush = [](void* handle) { return os_file_fsync(file_of(handle)) ? 0 : -1; },
};

constinit const zbfile_drv vfile_memory_drv{
    .open = memory_open,
    .close = memory_close,
    .seek = memory_seek,
    .read = memory_read,
};

constinit const zbfile_drv vfile_temporary_drv{
    .open = temporary_open,
    .close = [](void* handle) { return std::fclose(temporary_of(handle)); },
    .seek = temporary_seek,
    .read = temporary_transfer<std::fread>,
    .write = temporary_transfer<std::fwrite>,
    .flush = [](void* handle) { return std::fflush(temporary_of(handle)); },
};

constinit const zbfile_drv vfile_command_drv{
    .open = command_open,
    .close = memory_close,
    .seek = memory_seek,
    .read = memory_read,
};

constinit const zbfile_drv vfile_descriptor_drv{
    .close = [](void* handle) { return close(descriptor_of(handle)); },
    .seek = [](void* handle, int64_t offset, int whence) { return lseek(descriptor_of(handle), offset, whence); },
    .read = [](void* handle, void* data, size_t size) { return read(descriptor_of(handle), data, size); },
    .write = [](void* handle, const void* data, size_t size) { return write(descriptor_of(handle), data, size); },
    .flush = [](void* handle) { return fsync(descriptor_of(handle)); },
};

int zbfile_fileno(VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (f->drv == &vfile_os_file_drv) return f->handle != nullptr ? os_file_fd(file_of(f->handle)) : 0;
  if (f->drv == &vfile_temporary_drv) return fileno(temporary_of(f->handle));
  return f->drv == &vfile_descriptor_drv ? descriptor_of(f->handle) : -1;
}
