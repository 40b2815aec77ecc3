#include "libvfs/driver.h"

#include "libpal/string/path.h"

bool vfs_join_path(char (&out)[PL_MAX_PATH], const char* root, const char* path, verr_info* err) {
  if (path_join_verbatim(out, sizeof out, root, path)) return true;
  VERR_SET_CODE(err, VERR_NAME_TOO_LONG);
  return false;
}

const char* vfs_record_path(const vfs_record& record) {
  return std::visit(
      [](const auto& fields) -> const char* {
        if constexpr (requires { fields.path; }) return fields.path;
        return nullptr;
      },
      record);
}
