#include "libpal/os/xattr.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file_control.h"
#include "libpal/os/posix/backends.h"
#include "libpal/os/stream_path.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"

namespace {

static_assert(OS_XATTR_CREATE == XATTR_CREATE && OS_XATTR_REPLACE == XATTR_REPLACE);

int checked_set_flags(int flags) {
  if (flags == OS_XATTR_SET || flags == OS_XATTR_CREATE || flags == OS_XATTR_REPLACE) return flags;
  PL_LOG(LOG2_ERR, "flag=%d error: unspport\n", flags);
  return OS_XATTR_SET;
}

/// Asks `read` for the length, then for the bytes.
template <typename Read>
std::optional<std::string> read_whole(Read read) {
  ssize_t length = read(nullptr, 0);
  std::string bytes(std::max<ssize_t>(length, 0), '\0');
  if (length > 0) length = read(bytes.data(), bytes.size());
  if (length < 0) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::optional<std::string> read_value(const char* path, const char* name) {
  return read_whole([&](char* value, size_t size) { return os_lgetxattr(path, name, value, size); });
}

/// Answers false when the names cannot be listed.
template <typename Visit>
bool for_each_name(const char* path, Visit visit) {
  const auto names = read_whole([&](char* list, size_t size) { return os_llistxattr(path, list, size); });
  if (!names) return false;
  for (size_t at = 0; at < names->size(); at += sv_of(names->c_str() + at).size() + 1) visit(names->c_str() + at);
  return true;
}

/// One attribute as a small file. It is read from the value that it had when it was opened.
struct os_xattr_file {
  std::string path;
  std::string name;
  std::string value;
  int64_t position;
};

os_xattr_file* attribute_of(os_handle file) { return reinterpret_cast<os_xattr_file*>(file); }

os_handle os_xattr_file_open(const char* path, const char* /*kind*/, const char* name, os_file_flags flags) {
  std::optional<std::string> value = (flags & OS_FILE_READ) != 0 ? read_value(path, name) : "";
  if (!value) return 0;
  return reinterpret_cast<os_handle>(os_new<os_xattr_file>(os_xattr_file{path, name, std::move(*value), 0}));
}

bool os_xattr_file_exit(os_handle file) {
  os_delete(attribute_of(file));
  return true;
}

ssize_t os_xattr_file_read(os_handle file, void* data, size_t size) {
  if (!PL_VERIFY(file != 0 && data != nullptr, "h && buf")) return -1;
  os_xattr_file& attribute = *attribute_of(file);
  if (attribute.position >= std::ssize(attribute.value)) return 0;

  const auto count = static_cast<ssize_t>(attribute.value.copy(static_cast<char*>(data), size, attribute.position));
  attribute.position += count;
  return count;
}

/// Every write replaces the whole value.
ssize_t os_xattr_file_writ(os_handle file, const void* data, size_t size) {
  if (!PL_VERIFY(file != 0 && data != nullptr, "h && buf")) return -1;
  if (size == 0) return 0;
  const os_xattr_file& attribute = *attribute_of(file);
  const int result = os_lsetxattr(attribute.path.c_str(), attribute.name.c_str(), data, size, OS_XATTR_SET);
  return result == 0 ? static_cast<ssize_t>(size) : -1;
}

template <auto Transfer, typename Data>
ssize_t at_offset(os_handle file, Data* data, size_t size, int64_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  if (file != 0) attribute_of(file)->position = offset;
  return Transfer(file, data, size);
}

/// A slot that fails with the answer `Failure`.
template <auto Failure, typename... Args>
auto unsupported(Args... /*args*/) -> decltype(Failure) {
  errno = EOPNOTSUPP;
  return Failure;
}

bool os_xattr_file_ioctl(os_handle file, int code, void* arg, size_t /*arg_size*/) {
  if (!PL_VERIFY(file != 0, "h")) return false;
  switch (code) {
    case OS_FILE_GET_INFO:
      *static_cast<os_file_info*>(arg) = {
          .type = OS_FILE_TYPE_FILE,
          .size = attribute_of(file)->value.size(),
          .offset = static_cast<uint64_t>(attribute_of(file)->position),
          .block_size = OS_DEFAULT_BLOCK_SIZE,
      };
      return true;
    case OS_FILE_GET_ERROR_CLASS:
      *static_cast<uint32_t*>(arg) = os_file_error_class(OS_ERROR_KIND_ERRNO, errno);
      return true;
    default: return unsupported<false>();
  }
}

}  // namespace

constinit const os_file_ops os_xattr_file_ops{
    .name = "xattr",
    .open_stream = os_xattr_file_open,
    .exit = os_xattr_file_exit,
    .read = os_xattr_file_read,
    .writ = os_xattr_file_writ,
    .pread = at_offset<os_xattr_file_read>,
    .pwrit = at_offset<os_xattr_file_writ>,
    .sync = unsupported<false>,
    .truncate = unsupported<false>,
    .seek = unsupported<int64_t{-1}>,
    .offset = [](os_handle file) { return attribute_of(file)->position; },
    .size = [](os_handle file) -> int64_t { return std::ssize(attribute_of(file)->value); },
    .ioctl = os_xattr_file_ioctl,
};

int pl_setxattr_flag_2_os(int flags) { return checked_set_flags(flags); }

int os_setxattr_flag_2_pl(int host_flags) { return checked_set_flags(host_flags); }

ssize_t os_lgetxattr(const char* path, const char* name, void* value, size_t size) {
  return lgetxattr(path, name, value, size);
}

ssize_t os_llistxattr(const char* path, char* names, size_t size) { return llistxattr(path, names, size); }

int os_lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  return lsetxattr(path, name, value, size, pl_setxattr_flag_2_os(flags));
}

int os_lremovexattr(const char* path, const char* name) { return lremovexattr(path, name); }

char* os_get_file_xattr_info(const char* path) {
  std::string lines;
  for_each_name(path, [&](const char* name) {
    if (const ssize_t length = os_lgetxattr(path, name, nullptr, 0); length >= 0) {
      lines += str_format("%s\t%s\t%zd\n", name, OS_STREAM_KIND_XATTR, length);
    } else {
      PL_LOG_AS("os_get_file_xattr_info", LOG2_ERR | LOG2_F_ERRNO, "getxattr");
    }
  });
  return lines.empty() ? nullptr : sv_dup(lines);
}

int os_llistxattr2(const char* path) {
  const bool listed = for_each_name(path, [&](const char* name) {
    std::printf("%s: ", name);
    if (const std::optional<std::string> value = read_value(path, name)) {
      std::printf("%s", value->c_str());
    } else {
      PL_LOG_AS("os_llistxattr2", LOG2_ERR | LOG2_F_ERRNO, "getxattr");
    }
  });
  return listed ? 0 : -1;
}
