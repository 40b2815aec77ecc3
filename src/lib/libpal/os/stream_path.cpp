#include "libpal/os/stream_path.h"

#include <cstring>

#include "libpal/basic/verr.h"
#include "libpal/os/xattr.h"

os_stream_path os_stream_path_split(const char* list) {
  size_t size = 0;
  const auto next_part = [&] {
    const char* const part = list + size;
    if (*part != '\0') size += std::strlen(part) + 1;
    return part;
  };
  return {.path = next_part(), .kind = next_part(), .name = next_part(), .size = size};
}

bool os_stream_path_check(const os_stream_path& stream) {
  if (std::strcmp(stream.kind, OS_STREAM_KIND_XATTR) == 0) return true;
  pl_set_errno(stream.size == 0 ? VERR_BAD_ARGUMENT : VERR_UNSUPPORTED);
  return false;
}

int os_stream_create(const char* list) {
  const os_stream_path stream = os_stream_path_split(list);
  return os_stream_path_check(stream) ? os_lsetxattr(stream.path, stream.name, "", 0, OS_XATTR_SET) : -1;
}

int os_stream_remove(const char* list) {
  const os_stream_path stream = os_stream_path_split(list);
  return os_stream_path_check(stream) ? os_lremovexattr(stream.path, stream.name) : -1;
}
