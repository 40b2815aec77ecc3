#include "zbue/fuse/hidden_file.h"

#include <string>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libvfs/path_commands.h"
#include "libvfs/vfs.h"
#include "zbue/fuse/operations.h"

namespace {

constexpr const char* HIDDEN_NAME_START = "/.fuse_hidden";

/// Empty unless a file has just been hidden.
std::string former_path;
std::string hidden_path;

}  // namespace

void hidden_file_note(const char* from, const char* to) {
  former_path = sv_contains(to, HIDDEN_NAME_START) ? from : "";
  hidden_path = to;
}

void hidden_file_forget() { former_path.clear(); }

void hidden_file_restore(const char* path) {
  if (former_path != path) return;
  hidden_file_forget();

  // A link, where the volume has them, leaves the open handles the name by which the library knows them.
  const char* const hidden = hidden_path.c_str();
  if (vfs_link(myfuse_vol, hidden, path) < 0 && vfs_rename(myfuse_vol, hidden, path, false) < 0) {
    PL_LOG(LOG2_ERR, "cannot restore [%s] from [%s]: %s\n", path, hidden, vfs_get_errstr(myfuse_vol));
  }
}
