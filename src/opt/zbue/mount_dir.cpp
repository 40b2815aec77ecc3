#include "zbue/mount_dir.h"

#include <sys/mount.h>

#include "libpal/basic/verr.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/path.h"
#include "libpal/string/url.h"

namespace {

/// Whether `inner`, or what exists of it, is `outer` or lies below it. Files are compared, not names, which a link or a
/// bind mount would defeat.
bool lies_in(const char* inner, const char* outer) {
  char existing[PL_MAX_PATH];
  char real[PL_MAX_PATH];
  std::string path = os_realpath(os_path_existing_parent(inner, existing), real);
  for (; !path.empty(); path.resize(path.rfind('/'))) {
    if (os_is_same_file(path.c_str(), outer)) return true;
  }
  return os_is_same_file("/", outer);
}

/// The one thread that answers the kernel would wait for itself if it reached its source through its own mount.
bool is_apart_from_source(const char* dir, const char* url, verr_info* err) {
  char source[PL_MAX_PATH];
  if (url_get_type(url) != URL_TYPE_FILE || url_get_path(url, source) < 0) return true;
  if (!lies_in(dir, source) && !lies_in(source, dir)) return true;

  VERR_SET(err, VERR_BAD_ARGUMENT, "mount dir [%s] and [%s] lie one inside the other", dir, source);
  return false;
}

}  // namespace

std::string mount_dir_prepare(const char* dir, const char* url, verr_info* err) {
  char path[PL_MAX_PATH];
  path_normalize_buf(dir, path, sizeof path);

  // A mount whose program was killed fails every look at it, and goes even while a process still stands in it.
  while (os_is_dir(path) < 0 && errno == ENOTCONN && umount2(path, MNT_DETACH) == 0) continue;

  // What is mounted there may be the source itself.
  if (!is_apart_from_source(path, url, err)) return {};
  umount2(path, 0);

  char real[PL_MAX_PATH];
  if (os_mkdirs(path) < 0 || *os_realpath(path, real) == '\0') {
    VERR_SET_ERRNO(err);
    return {};
  }
  return is_apart_from_source(real, url, err) ? real : "";
}
