// Open files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "libpal/os/file_control.h"
#include "libpal/os/file_flags.h"
#include "zbsd-standin/exchange.h"

namespace {

constexpr mode_t DEFAULT_FILE_MODE = 0644;
constexpr uint32_t SECTOR_SIZE = 512;

int host_flags(os_file_flags flags) {
  const bool reads = (flags & OS_FILE_READ) != 0;
  int host = reads ? O_RDONLY : (flags & OS_FILE_WRITE) != 0 ? O_WRONLY : O_RDWR;
  if ((flags & OS_FILE_CREATE) != 0) host |= O_CREAT;
  if ((flags & OS_FILE_APPEND) != 0) host |= O_APPEND;
  if ((flags & OS_FILE_TRUNCATE) != 0) host |= O_TRUNC;
  return host;
}

/// The flags of the request, whichever of the three dialects it speaks.
int take_open_flags(exchange& x) {
  const auto first = static_cast<uint32_t>(x.in.number());
  if (x.kind() == ZBSD_REQ_OPEN) return host_flags(first);
  if (x.kind() == ZBSD_REQ_OPEN2) return pl_oflag_2_os(first) & ~O_DIRECT;

  [[maybe_unused]] const int64_t share_mode = x.in.number();
  [[maybe_unused]] const char* const security = x.in.text();
  const auto disposition = static_cast<uint32_t>(x.in.number());
  return host_flags(os_cflag2pf(first, disposition)) | (disposition == OS_CREATE_NEW ? O_EXCL : 0);
}

/// A device node inside the root would be a way out of it.
bool is_device(int fd) {
  struct stat status {};
  return fstat(fd, &status) != 0 || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode);
}

/// The descriptor of the file that the request names first; -1 after answering that there is none.
int take_descriptor(exchange& x) {
  const open_file* const file = x.file(x.in.number());
  return file != nullptr ? file->fd.get() : -1;
}

}  // namespace

void serve_open(exchange& x) {
  const char* const path = x.in.text();
  const int flags = take_open_flags(x);
  const mode_t mode = x.kind() == ZBSD_REQ_OPEN2 ? x.in.number() : DEFAULT_FILE_MODE;
  if (((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) && !x.may_write()) return;

  // Without O_NONBLOCK a FIFO would hold the connection until somebody opened its other end.
  unique_fd fd{open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode)};
  if (!fd) return x.fail_with_errno();
  if (is_device(fd.get())) return x.fail(VERR_NO_ACCESS);

  const uint64_t descriptor = ++x.ctx().last_descriptor;
  x.ctx().files[descriptor] = {.fd = std::move(fd), .path = path};
  x.succeed({descriptor});
}

void serve_close(exchange& x) {
  const uint64_t descriptor = x.in.number();
  open_file* const file = x.file(descriptor);
  if (file == nullptr) return;
  if (file->remove_on_close) unlink(file->path.c_str());
  x.finish(close(file->fd.release()));
  x.ctx().files.erase(descriptor);
}

void serve_read(exchange& x) {
  const int fd = take_descriptor(x);
  if (fd < 0) return;
  const int64_t len = x.in.number();
  char* const data = x.buffer(len);
  if (data == nullptr) return;

  const ssize_t got = x.kind() == ZBSD_REQ_PREAD ? pread(fd, data, len, x.in.number()) : read(fd, data, len);
  if (got < 0) return x.fail_with_errno();
  x.succeed({got, 0, zbsd_plain{{data, static_cast<size_t>(got)}}});
}

void serve_write(exchange& x) {
  const int fd = take_descriptor(x);
  if (fd < 0) return;
  [[maybe_unused]] const int64_t flags = x.in.number();
  const int64_t len = x.in.number();
  const bool positional = x.kind() == ZBSD_REQ_PWRITE;
  const int64_t offset = positional ? x.in.number() : 0;
  const char* const data = x.unpack(x.in.bytes(), len);
  if (data == nullptr) return;

  const ssize_t written = positional ? pwrite(fd, data, len, offset) : write(fd, data, len);
  written >= 0 ? x.succeed({written}) : x.fail_with_errno();
}

void serve_fsync(exchange& x) {
  if (const int fd = take_descriptor(x); fd >= 0) x.finish(fsync(fd));
}

void serve_seek(exchange& x) {
  const int fd = take_descriptor(x);
  if (fd < 0) return;
  const int64_t offset = x.in.number();
  const off_t position = lseek(fd, offset, static_cast<int>(x.in.number()));
  position >= 0 ? x.succeed({position}) : x.fail_with_errno();
}

void serve_ftruncate(exchange& x) {
  if (const int fd = take_descriptor(x); fd >= 0) x.finish(ftruncate(fd, x.in.number()));
}

void serve_extents(exchange& x) {
  const int fd = take_descriptor(x);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) != 0) return x.fail_with_errno();
  const uint32_t type = S_ISDIR(status.st_mode) ? OS_FILE_TYPE_DIR : OS_FILE_TYPE_FILE;
  x.succeed({type, status.st_size, lseek(fd, 0, SEEK_CUR), SECTOR_SIZE, ""});
}

void serve_futime(exchange& x) {
  const int fd = take_descriptor(x);
  if (fd < 0 || !x.may_write()) return;
  timespec times[3]{};
  for (timespec& time : times) time.tv_sec = static_cast<time_t>(x.in.number());
  if (x.kind() == ZBSD_REQ_FUTIME2) {
    for (timespec& time : times) time.tv_nsec = static_cast<long>(x.in.number());
  }
  x.finish(futimens(fd, times));
}

void serve_flock(exchange& x) {
  const int fd = take_descriptor(x);
  if (fd < 0) return;
  const auto kind = static_cast<uint32_t>(x.in.number());
  const uint64_t offset = x.in.number();
  // A client says "to the end" with -1, and the system with 0.
  const uint64_t len = std::max<int64_t>(x.in.number(), 0);
  x.finish((kind == OS_FILE_LOCK_RELEASE ? os_file_unlock_range : os_file_lock_range)(fd, kind, offset, len));
}
