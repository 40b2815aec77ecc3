#include "libpal/os/file.h"

#include <fcntl.h>

#include <algorithm>
#include <array>

#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/path_buffer.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/posix/backends.h"
#include "libpal/os/stream_path.h"

/// Soft assertion that there is an object, and that its back-end has the operation.
#define HAS_SLOT(file, slot) \
  (PL_VERIFY((file) != nullptr, "ctx") && PL_VERIFY((file)->ops->slot != nullptr, "ctx->ops->" #slot))

namespace {

constinit std::array<const os_file_prober*, 4> g_probers{};

const os_file_ops& choose_backend(const char* path) {
  for (const os_file_prober* prober : g_probers) {
    if (const os_file_ops* const ops = prober != nullptr ? prober->probe(path) : nullptr) return *ops;
  }
  constexpr std::string_view DEVICE_PREFIX = "/dev/";
  if (sv_istarts_with(path, DEVICE_PREFIX)) {
    if (const os_file_ops* const ops = os_file_vdev_find(path + DEVICE_PREFIX.size())) return *ops;
  }
  return os_local_file_ops;
}

/// Allocates before it opens, so that a lack of memory never leaves a file created or emptied.
template <typename Open>
os_file* new_file(const os_file_ops& ops, std::string_view path, Open open) {
  os_object<os_file> file = os_make<os_file>();
  os_text copy{sv_dup(path)};
  if (!file || !copy) return nullptr;

  const os_handle handle = open();
  if (handle == 0) return nullptr;
  *file = {.handle = handle, .ops = &ops, .path = copy.release()};
  return file.release();
}

/// `open` is given the chosen back-end and the normalised path.
template <typename Open>
os_file* open_by_path(const char* path, Open open) {
  if (!PL_VERIFY(path != nullptr, "path")) return nullptr;
  const normalized_path normal{path};
  if (!normal.valid) return nullptr;
  const os_file_ops& ops = choose_backend(normal.text);
  return new_file(ops, path, [&] { return open(ops, normal.text); });
}

template <typename Open>
os_file* open_verbatim(const char* path, Open open) {
  if (!PL_VERIFY(path != nullptr, "path")) return nullptr;
  os_file* const file = new_file(os_local_file_ops, path, open);
  if (file != nullptr) file->verbatim = true;
  return file;
}

template <typename Open>
os_file* open_in_dir(const char* name, Open open) {
  os_file* const file = open_verbatim(name, open);
  if (file != nullptr) file->in_dir = true;
  return file;
}

os_file* open_stream(const char* list, os_file_flags flags) {
  const os_stream_path stream = os_stream_path_split(list);
  if (!os_stream_path_check(stream)) return nullptr;
  return new_file(os_xattr_file_ops, {list, stream.size},
                  [&] { return os_xattr_file_ops.open_stream(stream.path, stream.kind, stream.name, flags); });
}

/// Removes what was opened, which is not always what the path's text names on the disk.
void remove_opened(const os_file& file) {
  const errno_guard keep;
  if (file.ops == &os_xattr_file_ops) {
    os_stream_remove(file.path);
  } else if (file.verbatim) {
    os_remove(file.path);
  } else if (file.ops == &os_local_file_ops || file.ops != os_file_vdev_find(sv_of(file.ops->name))) {
    os_remove(normalized_path{file.path}.text);
  }
}

}  // namespace

os_file* os_file_open(const char* path, os_file_flags flags) {
  if (path != nullptr && (flags & OS_FILE_STREAM_PATH) != 0) {
    const bool path_alone = *path != '\0' && *os_stream_path_split(path).kind == '\0';
    if (!path_alone) return open_stream(path, flags);
  }
  return open_by_path(path, [&](const os_file_ops& ops, const char* normal) { return ops.init(normal, flags); });
}

os_file* os_file_open_ex(const char* path, uint32_t access, uint32_t share, const void* /*security*/,
                         uint32_t disposition, uint32_t attributes) {
  return open_by_path(path, [&](const os_file_ops& ops, const char* normal) {
    return ops.open_ex != nullptr ? ops.open_ex(normal, access, share, disposition, attributes)
                                  : ops.init(normal, os_cflag2pf(access, disposition));
  });
}

os_file* os_file_open_posix(const char* path, pl_oflags flags, mode_t mode) {
  return open_by_path(path, [&](const os_file_ops& ops, const char* normal) {
    return ops.open_posix != nullptr ? ops.open_posix(normal, pl_oflag_2_os(flags), mode)
                                     : ops.init(normal, pl_oflag2pf(flags));
  });
}

os_file* os_file_open_verbatim(const char* path, os_file_flags flags) {
  return open_verbatim(path, [&] { return os_local_file_open(path, flags, 0); });
}

os_file* os_file_open_ex_verbatim(const char* path, uint32_t access, uint32_t disposition) {
  return open_verbatim(path, [&] {
    return os_local_file_open(path, os_cflag2pf(access, disposition), disposition == OS_CREATE_NEW ? O_EXCL : 0);
  });
}

os_file* os_file_open_posix_verbatim(const char* path, pl_oflags flags, mode_t mode) {
  return open_verbatim(path, [&] { return os_local_file_open_posix(path, pl_oflag_2_os(flags) | O_CLOEXEC, mode); });
}

os_file* os_file_open_posix_at(int dir, const char* name, pl_oflags flags, mode_t mode) {
  return open_in_dir(name, [&] { return os_local_file_open_posix(name, pl_oflag_2_os(flags) | O_CLOEXEC, mode, dir); });
}

bool os_file_close(os_file* file) {
  if (!HAS_SLOT(file, exit)) return false;
  const os_object<os_file> owner{file};
  const os_text path{file->path};

  const bool closed = file->ops->exit(file->handle);
  if (file->remove_on_close) remove_opened(*file);
  return closed;
}

ssize_t os_file_read(os_file* file, void* data, size_t size) {
  return HAS_SLOT(file, read) ? file->ops->read(file->handle, data, size) : -1;
}

ssize_t os_file_write(os_file* file, const void* data, size_t size) {
  return HAS_SLOT(file, writ) ? file->ops->writ(file->handle, data, size) : -1;
}

ssize_t os_file_pread(os_file* file, void* data, size_t size, int64_t offset) {
  return HAS_SLOT(file, pread) ? file->ops->pread(file->handle, data, size, offset) : -1;
}

ssize_t os_file_pwrit(os_file* file, const void* data, size_t size, int64_t offset) {
  return HAS_SLOT(file, pwrit) ? file->ops->pwrit(file->handle, data, size, offset) : -1;
}

ssize_t os_file_readv(os_file* file, const iovec* list, size_t count) {
  return HAS_SLOT(file, readv) ? file->ops->readv(file->handle, list, count) : -1;
}

ssize_t os_file_writv(os_file* file, const iovec* list, size_t count) {
  return HAS_SLOT(file, writv) ? file->ops->writv(file->handle, list, count) : -1;
}

ssize_t os_file_preadv(os_file* file, const iovec* list, size_t count, int64_t offset) {
  return HAS_SLOT(file, preadv) ? file->ops->preadv(file->handle, list, count, offset) : -1;
}

ssize_t os_file_pwritv(os_file* file, const iovec* list, size_t count, int64_t offset) {
  return HAS_SLOT(file, pwritv) ? file->ops->pwritv(file->handle, list, count, offset) : -1;
}

bool os_file_fsync(os_file* file) { return HAS_SLOT(file, sync) && file->ops->sync(file->handle); }

bool os_file_ftruncate(os_file* file, int64_t length) {
  return HAS_SLOT(file, truncate) && file->ops->truncate(file->handle, length);
}

int64_t os_file_seek(os_file* file, int64_t offset, int whence) {
  return HAS_SLOT(file, seek) ? file->ops->seek(file->handle, offset, whence) : -1;
}

int64_t os_file_offset(os_file* file) { return HAS_SLOT(file, offset) ? file->ops->offset(file->handle) : -1; }

int64_t os_file_size(os_file* file) { return HAS_SLOT(file, size) ? file->ops->size(file->handle) : -1; }

int os_file_fd(const os_file* file) { return PL_VERIFY(file != nullptr, "ctx") ? os_handle_to_fd(file->handle) : -1; }

os_handle os_file_handle(const os_file* file) { return file != nullptr ? file->handle : 0; }

const char* os_file_get_path(const os_file* file) { return PL_VERIFY(file != nullptr, "ctx") ? file->path : nullptr; }

bool os_file_set_remove_on_close(os_file* file, bool remove) {
  if (!PL_VERIFY(file != nullptr, "ctx")) return false;
  if (file->in_dir) {
    errno = EINVAL;
    return false;
  }
  file->remove_on_close = remove;
  return true;
}

int os_file_prober_add(const os_file_prober* prober) {
  const auto place = std::ranges::find(g_probers, nullptr);
  if (place == g_probers.end()) return -1;
  *place = prober;
  return 0;
}

void os_file_prober_exit() { g_probers.fill(nullptr); }

verrno os_file_last_verr() { return os_verr_get(errno); }

int os_file_last_vperror(const os_file* /*file*/, verr_info* err) {
  VERR_SET_ERRNO(err);
  return 0;
}
