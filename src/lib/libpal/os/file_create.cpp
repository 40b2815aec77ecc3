#include "libpal/os/file_create.h"

#include <unistd.h>

#include "libpal/basic/log.h"
#include "libpal/os/file_control.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/view.h"

namespace {

/// The owner is always set before the mode, because a change of owner clears the set-id bits.
struct attributes {
  os_file_owner owner;
  mode_t mode;
  os_file_times times;
};

attributes attributes_of(const os_file_create_info& info) {
  const bool foreign = (info.type & OS_FILE_TYPE_F_NO_MODE) != 0;
  const bool unowned = foreign && info.uid == 0 && info.gid == 0;
  return {
      .owner = unowned ? os_file_owner{getuid(), getgid()} : os_file_owner{info.uid, info.gid},
      .mode = foreign ? info.alt_mode : info.mode,
      .times = {.atime = {info.atime, 0}, .mtime = {info.mtime, 0}, .ctime = {info.ctime, 0}},
  };
}

bool create_directory(const char* path, const attributes& wanted) {
  return os_mkdirs(path) == 0 && os_chown(path, wanted.owner.uid, wanted.owner.gid) == 0 &&
         os_chmod(path, wanted.mode) == 0 && os_utimens(path, &wanted.times) == 0;
}

/// A link has no mode of its own: setting one would change its target's.
bool create_link(const char* path, const char* target, const attributes& wanted) {
  os_remove(path);
  return os_symlink(target, path) == 0 && os_lchown(path, wanted.owner.uid, wanted.owner.gid) == 0 &&
         os_lutimens(path, &wanted.times) == 0;
}

bool create_file(const char* path, const attributes& wanted) {
  os_file_ptr file{os_file_open(path, OS_FILE_WRITE | OS_FILE_CREATE | OS_FILE_TRUNCATE)};
  return file && os_file_fchown(file.get(), wanted.owner.uid, wanted.owner.gid) &&
         os_file_fchmod(file.get(), wanted.mode) && os_file_futimens(file.get(), &wanted.times) &&
         os_file_close(file.release());
}

}  // namespace

int os_create_file_or_dir(const char* path, const os_file_create_info* info) {
  const attributes wanted = attributes_of(*info);
  const char* const target = sv_of(info->link_target).data();

  if ((info->type & OS_FILE_TYPE_F_LINK) != 0) return create_link(path, target, wanted) ? 0 : -1;
  if (os_file_type_is_dir(info->type)) return create_directory(path, wanted) ? 0 : -1;
  if ((info->type & OS_FILE_TYPE_F_JUNCTION) == 0) return create_file(path, wanted) ? 0 : -1;

  PL_LOG(LOG2_ERR, "os_create_junction [%s]->[%s] error: not supported", path, target);
  pl_set_errno(VERR_UNSUPPORTED);
  return -1;
}
