#include "libvfs/drivers/physfs/archive_driver.h"

#include <physfs.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file.h"
#include "libpal/string/bounded.h"
#include "libpal/string/path.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libvfs/drivers/physfs/ledger.h"
#include "libvfs/drivers/physfs/zip_sums.h"
#include "libvfs/drivers/plain_entry.h"

namespace {

constexpr int APPEND_TO_SEARCH_PATH = 1;
constexpr size_t QUERY_VALUE_SIZE = 256;

/// PhysicsFS has one tree for the process, in which each archive gets a numbered directory.
constinit std::atomic<uint32_t> g_next_index{0};

using physfs_file_ptr = pl_owner<PHYSFS_File, PHYSFS_close>;

struct archive {
  verr_info* err;
  std::string mount_point;
  std::string name;  ///< By which PhysicsFS knows it.
  uint64_t size;
  int64_t modified;
  zip_sums sums;
  physfs_ledger ledger;
};

struct member {
  verr_info* err;
  zip_sums* sums;
  os_file_stat status;
  physfs_ledger ledger;
  physfs_file_ptr file;  ///< Null for an empty member, which PhysicsFS cannot always open.
};

archive& archive_of(void* mount) { return *static_cast<archive*>(mount); }
member& member_of(void* file) { return *static_cast<member*>(file); }

const char* last_error_text() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

/// Records the last error of PhysicsFS, and answers -1.
int failed(verr_info* err) {
  PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  // PhysicsFS has no error for a member whose data ends early or has a wrong sum.
  if (code == PHYSFS_ERR_OK) code = PHYSFS_ERR_CORRUPT;
  VERR_SET(err, code == PHYSFS_ERR_NOT_FOUND ? VERR_NO_SUCH_FILE : VERR_FAILURE, "%s", PHYSFS_getErrorByCode(code));
  return -1;
}

int vfs_phy_init() {
  physfs_install_allocator();
  if (PHYSFS_init(nullptr) == 0) {
    PL_LOG(LOG2_ERR, "error: %s", last_error_text());
    return -1;
  }
  // Otherwise links are left out of listings without a word.
  PHYSFS_permitSymbolicLinks(1);
  return 0;
}

int phy_exit() {
  PHYSFS_deinit();
  return 0;
}

bool has_archive_extension(std::string_view path) {
  for (const PHYSFS_ArchiveInfo* const* type = PHYSFS_supportedArchiveTypes(); *type != nullptr; ++type) {
    if (sv_iends_with(path, str_format(".%s", (*type)->extension))) return true;
  }
  return false;
}

int phy_probe(const char* url) {
  char path[PL_MAX_PATH];
  os_file_stat status;
  const bool local_archive = url_get_type(url) == URL_TYPE_FILE && url_get_path(url, path) == 0 &&
                             has_archive_extension(path) && os_stat(path, &status) == 0 && S_ISREG(status.mode);
  char forced[QUERY_VALUE_SIZE];
  return local_archive || sv_of(url_get_query_val(url, "mount_fs", "", forced, sizeof forced)) == "physfs" ? 0 : -1;
}

int invalid_url(const char* url, verr_info* err) {
  VERR_SET(err, VERR_BAD_ARGUMENT, "url [%s] invalid", url_masked(url).c_str());
  return -1;
}

int mount_memory(archive& mount, const char* url, uint32_t index) {
  void* image = nullptr;
  size_t size = 0;
  if (url_mem_name_parse(url, &image, &size) != 0) return invalid_url(url, mount.err);

  char type[QUERY_VALUE_SIZE];
  mount.name = str_format("%u.%s", index, url_get_query_val(url, "ftype", "zip", type, sizeof type));
  mount.size = size;
  const std::string_view bytes{static_cast<char*>(image), size};
  mount.sums.load(size, [bytes](uint64_t offset, std::span<char> buffer) {
    return offset <= bytes.size() && bytes.copy(buffer.data(), buffer.size(), offset) == buffer.size();
  });
  const int mounted = mount.ledger.note([&] {
    return PHYSFS_mountMemory(image, size, nullptr, mount.name.c_str(), mount.mount_point.c_str(),
                              APPEND_TO_SEARCH_PATH);
  });
  return mounted != 0 ? 0 : failed(mount.err);
}

int mount_file(archive& mount, const char* url) {
  char path[PL_MAX_PATH];
  if (url_get_type(url) != URL_TYPE_FILE || url_get_path(url, path) != 0) return invalid_url(url, mount.err);
  if (!vfs_url_is_local(parsed_url{url}, mount.err)) return -1;

  // PhysicsFS opens the archive again for each member, perhaps after the working directory has changed.
  char absolute[PATH_MAX];
  os_file_stat status;
  if (realpath(path, absolute) == nullptr || os_stat(absolute, &status) != 0) {
    VERR_SET_ERRNO(mount.err);
    return -1;
  }
  mount.size = status.size;
  mount.modified = status.mtime.sec;
  if (const os_file_ptr file{S_ISREG(status.mode) ? os_file_open_verbatim(absolute, OS_FILE_READ) : nullptr}) {
    mount.sums.load(mount.size, [&](uint64_t offset, std::span<char> buffer) {
      return offset <= mount.size &&
             os_file_pread(file.get(), buffer.data(), buffer.size(), offset) == std::ssize(buffer);
    });
  }

  // Given a name that it knows already, it would report success and mount nothing.
  mount.name = absolute;
  while (PHYSFS_getMountPoint(mount.name.c_str()) != nullptr) mount.name.insert(0, "/.");
  return PHYSFS_mount(mount.name.c_str(), mount.mount_point.c_str(), APPEND_TO_SEARCH_PATH) != 0 ? 0
                                                                                                 : failed(mount.err);
}

void* phy_mount(const char* url, const net_cancel* /*cancel*/, verr_info* err, vfs_handle* /*vol*/) {
  os_object<archive> mount = os_make<archive>();
  if (!mount) return nullptr;
  const uint32_t index = g_next_index++;
  mount->err = err;
  mount->mount_point = str_format("/%u", index);
  const bool in_memory = sv_of(parsed_url{url}.protocol) == "mem";
  return (in_memory ? mount_memory(*mount, url, index) : mount_file(*mount, url)) == 0 ? mount.release() : nullptr;
}

int phy_umount(void* context) {
  os_object<archive> mount{&archive_of(context)};
  if (PHYSFS_unmount(mount->name.c_str()) == 0) {
    PL_LOG(LOG2_ERR, "unmount2 [%s] error: %s", mount->name.c_str(), last_error_text());
    // PhysicsFS still uses what the ledger would free.
    static_cast<void>(mount.release());
  }
  return 0;
}

int phy_statfs(void* mount, os_volume_info* out) {
  *out = plain_volume_info("physfs", archive_of(mount).size);
  return 0;
}

int phy_get_readonly(void* /*mount*/, int* out) {
  *out = 1;
  return 0;
}

std::string name_in_tree(const archive& mount, std::string_view path) {
  return (mount.mount_point + '/').append(sv_trim(path, "/"));
}

/// Leaves the reason for a failure with PhysicsFS. It tells no link's target, so a link shows as the file it leads to.
std::optional<plain_entry> describe(const archive& mount, const std::string& name) {
  PHYSFS_Stat status;
  if (PHYSFS_stat(name.c_str(), &status) == 0) return std::nullopt;
  if (status.filetype == PHYSFS_FILETYPE_SYMLINK) {
    const physfs_file_ptr target{PHYSFS_openRead(name.c_str())};
    if (!target) return std::nullopt;
    status.filesize = PHYSFS_fileLength(target.get());
    // A directory opens through a link as if it were an empty file.
    if (status.filesize == 0) PHYSFS_setErrorCode(PHYSFS_ERR_NOT_A_FILE);
    if (status.filesize <= 0) return std::nullopt;
  }
  return plain_entry{.is_dir = status.filetype == PHYSFS_FILETYPE_DIRECTORY,
                     .size = std::max<int64_t>(status.filesize, 0),
                     .modified = status.modtime > 0 ? status.modtime : mount.modified};
}

int read_status(const archive& mount, const char* path, os_file_stat* out) {
  const std::optional<plain_entry> entry = describe(mount, name_in_tree(mount, path));
  if (!entry) return failed(mount.err);
  *out = plain_status(*entry, path);
  return 0;
}

void* open_member(archive& mount, const char* path) {
  os_object<member> opened = os_make<member>();
  if (!opened || read_status(mount, path, &opened->status) != 0) return nullptr;
  opened->err = mount.err;
  opened->sums = &mount.sums;
  if (os_file_type_is_dir(opened->status.type)) {
    VERR_SET_CODE(mount.err, VERR_IS_DIRECTORY);
    return nullptr;
  }
  if (opened->status.size == 0) return opened.release();

  opened->file.reset(opened->ledger.note([&] { return PHYSFS_openRead(name_in_tree(mount, path).c_str()); }));
  if (opened->file) return opened.release();
  failed(mount.err);
  return nullptr;
}

/// For callers of the library, whose path may end in a query. Whatever the flags say, the member is opened for reading.
void* phy_open(void* mount, const char* path, os_file_flags /*flags*/) {
  // Cleaning can take one byte more.
  char name[PL_MAX_PATH + 1];
  if (url_get_path(path, name) == 0) return open_member(archive_of(mount), path_sanitize(name));
  invalid_url(path, archive_of(mount).err);
  return nullptr;
}

void* phy_open2(void* mount, const char* path, pl_oflags flags, uint32_t /*mode*/) {
  if ((flags & (PL_O_ACCMODE | PL_O_CREAT | PL_O_TRUNC)) == PL_O_RDONLY) return open_member(archive_of(mount), path);
  VERR_SET_CODE(archive_of(mount).err, VERR_WRITE_PROTECTED);
  return nullptr;
}

int phy_close(void* file) {
  os_delete(&member_of(file));
  return 0;
}

/// A seek in compressed data can mean unpacking it from the start, so one to the current position is left out.
int move_to(const member& opened, int64_t offset) {
  const int64_t position = opened.file ? PHYSFS_tell(opened.file.get()) : 0;
  if (offset == VFS_CURRENT_OFFSET || offset == position) return 0;
  if (!opened.file) PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
  return opened.file && PHYSFS_seek(opened.file.get(), offset) != 0 ? 0 : failed(opened.err);
}

ssize_t phy_read(void* file, void* data, size_t size, int64_t offset) {
  const member& opened = member_of(file);
  if (!opened.file || offset >= opened.status.size) return 0;
  if (move_to(opened, offset) != 0) return -1;

  const int64_t position = PHYSFS_tell(opened.file.get());
  const size_t wanted = std::min<uint64_t>(size, opened.status.size - position);
  // An error that an earlier call left behind must not be taken for this one's.
  PHYSFS_getLastErrorCode();
  const bool sound = std::cmp_equal(PHYSFS_readBytes(opened.file.get(), data, wanted), wanted) &&
                     opened.sums->check(opened.status, {static_cast<char*>(data), wanted}, position);
  return sound ? static_cast<ssize_t>(wanted) : failed(opened.err);
}

/// Always fails, because members are open for reading.
ssize_t phy_write(void* file, const void* data, size_t size, int64_t /*offset*/) {
  const member& opened = member_of(file);
  if (opened.file) {
    PHYSFS_writeBytes(opened.file.get(), data, size);
  } else {
    PHYSFS_setErrorCode(PHYSFS_ERR_OPEN_FOR_READING);
  }
  return failed(opened.err);
}

int64_t phy_lseek(void* file, int64_t offset, int whence) {
  if (whence != SEEK_SET) {
    VERR_SET(member_of(file).err, VERR_FAILURE, "ony support whence==0");
    return -1;
  }
  return move_to(member_of(file), offset) == 0 ? offset : -1;
}

int phy_fstat(void* file, os_file_stat* out) {
  *out = member_of(file).status;
  return 0;
}

PHYSFS_EnumerateCallbackResult add_name(void* entries, const char* /*dir*/, const char* name) {
  static_cast<std::vector<plain_entry>*>(entries)->push_back({.name = name});
  return PHYSFS_ENUM_OK;
}

void* phy_opendir(void* context, const char* path, const char* /*pattern*/) {
  const archive& mount = archive_of(context);
  os_file_stat status;
  if (read_status(mount, path, &status) != 0) return nullptr;
  if (!os_file_type_is_dir(status.type)) {
    VERR_SET_CODE(mount.err, VERR_NO_SUCH_PATH);
    return nullptr;
  }

  const std::string dir = name_in_tree(mount, path);
  std::vector<plain_entry> entries;
  if (PHYSFS_enumerate(dir.c_str(), add_name, &entries) == 0) {
    failed(mount.err);
    return nullptr;
  }
  for (plain_entry& entry : entries) {
    // A member that cannot be described stays listed, so that whoever wants it gets the error.
    entry.is_dir = describe(mount, dir + '/' + entry.name).value_or(entry).is_dir;
  }
  return plain_listing_new(path, std::move(entries), mount.err);
}

int phy_ioctl(void* context, vfs_cmd cmd, const vfs_record& record) {
  if (vfs_cmd_is_per_file(cmd)) {
    VERR_SET_CODE(member_of(context).err, VERR_UNSUPPORTED);
    return -1;
  }
  const archive& mount = archive_of(context);
  switch (cmd) {
    case VFS_CMD_OS_TYPE: *std::get<vfs_int_record>(record).out = VFS_OS_WINDOWS; return 0;
    case VFS_CMD_STATVFS: *std::get<vfs_statvfs_record>(record).out = plain_statvfs(mount.size); return 0;
    case VFS_CMD_STAT:
    case VFS_CMD_LSTAT: return read_status(mount, vfs_record_path(record), std::get<vfs_stat_record>(record).out);
    case VFS_CMD_ACCESS: {
      const auto& [path, mask] = std::get<vfs_value_record>(record);
      os_file_stat status;
      return read_status(mount, path, &status) == 0 ? plain_access(status, mask, /*writable=*/false, mount.err) : -1;
    }
    default: VERR_SET_CODE(mount.err, VERR_UNSUPPORTED); return -1;
  }
}

}  // namespace

constexpr vfs_drv archive_driver{
    .type = VFS_DRV_PHYSFS,
    .name = "physfs",
    .init = vfs_phy_init,
    .exit = phy_exit,
    .probe = phy_probe,
    .mount = phy_mount,
    .umount = phy_umount,
    .statfs = phy_statfs,
    .get_readonly = phy_get_readonly,
    .open = phy_open,
    .open2 = phy_open2,
    .close = phy_close,
    .read = phy_read,
    .write = phy_write,
    .lseek = phy_lseek,
    .fstat = phy_fstat,
    .opendir = phy_opendir,
    .readdir = plain_readdir,
    .seekdir = plain_seekdir,
    .telldir = plain_telldir,
    .closedir = plain_closedir,
    .ioctl = phy_ioctl,
};
