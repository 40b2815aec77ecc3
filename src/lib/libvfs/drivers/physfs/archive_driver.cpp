#include "libvfs/drivers/physfs/archive_driver.h"

#include <physfs.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <set>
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
#include "libvfs/drivers/physfs/zip_directory.h"
#include "libvfs/drivers/plain_entry.h"

namespace {

constexpr int APPEND_TO_SEARCH_PATH = 1;
constexpr size_t QUERY_VALUE_SIZE = 256;

/// PhysicsFS 3.0 keeps the place in a compressed member in 32 bits. Beyond, a seek never ends and a read answers more
/// bytes than were asked for.
constexpr uint64_t LIBRARY_REACH = uint64_t{1} << 32;

/// PhysicsFS has one tree for the process, in which each archive gets a numbered directory.
constinit std::atomic<uint32_t> g_next_index{0};

/// How a 7z archive begins. PhysicsFS unpacks each of its members into memory when it is opened.
constexpr std::string_view SEVEN_ZIP_MARK{"7z\xbc\xaf\x27\x1c"};

using physfs_file_ptr = pl_owner<PHYSFS_File, PHYSFS_close>;

struct archive {
  verr_info* err;
  std::string mount_point;
  std::string name;  ///< By which PhysicsFS knows it.
  uint64_t size;
  int64_t modified;
  bool unpacks_members = false;
  zip_directory zip;
  /// By inode number: the members in which damage was found, of which no read is answered any more.
  std::set<uint64_t> damaged;
  physfs_ledger ledger;
};

struct member {
  verr_info* err;
  archive* mount;
  zip_directory* zip;
  std::string name;  ///< In the archive.
  std::string name_in_tree;
  os_file_stat status;
  uint64_t readable;           ///< The bytes that PhysicsFS reads right. The rest is refused, and never asked of it.
  int64_t position = 0;        ///< That of PhysicsFS wraps at 4 GiB.
  bool position_lost = false;  ///< A failed read leaves it unknown.
  physfs_ledger ledger;
  physfs_file_ptr file;  ///< Null for an empty member, which PhysicsFS cannot always open.
};

archive& archive_of(void* mount) { return *static_cast<archive*>(mount); }
member& member_of(void* file) { return *static_cast<member*>(file); }

const char* last_error_text() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

verrno status_of(PHYSFS_ErrorCode code) {
  switch (code) {
    case PHYSFS_ERR_NOT_FOUND: return VERR_NO_SUCH_FILE;
    case PHYSFS_ERR_OUT_OF_MEMORY: return VERR_OUT_OF_MEMORY;
    case PHYSFS_ERR_OPEN_FOR_READING: return VERR_WRITE_PROTECTED;
    // Damaged data, and members that cannot be served: links, and names that it takes for insecure.
    default: return VERR_DEVICE_IO;
  }
}

/// Records the last error of PhysicsFS, and answers -1.
int failed(verr_info* err) {
  PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  // PhysicsFS has no error for a member whose data ends early or has a wrong sum.
  if (code == PHYSFS_ERR_OK) code = PHYSFS_ERR_CORRUPT;
  VERR_SET(err, status_of(code), "%s", PHYSFS_getErrorByCode(code));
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
  mount.unpacks_members = bytes.starts_with(SEVEN_ZIP_MARK);
  mount.zip.load(size, [bytes](uint64_t offset, std::span<char> buffer) {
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
    std::string head(SEVEN_ZIP_MARK.size(), '\0');
    mount.unpacks_members =
        os_file_pread(file.get(), head.data(), head.size(), 0) == std::ssize(head) && head == SEVEN_ZIP_MARK;
    mount.zip.load(mount.size, [&](uint64_t offset, std::span<char> buffer) {
      return offset <= mount.size &&
             os_file_pread(file.get(), buffer.data(), buffer.size(), offset) == std::ssize(buffer);
    });
  }

  // Given a name that it knows already, it would report success and mount nothing.
  mount.name = absolute;
  while (PHYSFS_getMountPoint(mount.name.c_str()) != nullptr) mount.name.insert(0, "/.");
  // The look for the name leaves "not mounted" behind, which a mount that fails without a word would report.
  PHYSFS_getLastErrorCode();
  return PHYSFS_mount(mount.name.c_str(), mount.mount_point.c_str(), APPEND_TO_SEARCH_PATH) != 0 ? 0
                                                                                                 : failed(mount.err);
}

int phy_umount(void* context);

/// Whether PhysicsFS tries another kind of archive first, by the extension of the name that it was given.
bool named_as_another_kind(const archive& mount) {
  for (const PHYSFS_ArchiveInfo* const* type = PHYSFS_supportedArchiveTypes(); *type != nullptr; ++type) {
    if (sv_iends_with(mount.name, str_format(".%s", (*type)->extension))) {
      return !sv_iequals((*type)->extension, "zip");
    }
  }
  return false;
}

/// Whether PhysicsFS shows a member of the zip's directory as that directory records it.
bool library_reads_zip(const archive& mount) {
  const std::optional<zip_plain_member>& sample = mount.zip.plain_member();
  if (!sample) return true;
  PHYSFS_Stat status;
  if (PHYSFS_stat((mount.mount_point + '/' + sample->name).c_str(), &status) == 0) {
    PHYSFS_getLastErrorCode();
    return false;
  }
  if (sample->is_dir) return status.filetype == PHYSFS_FILETYPE_DIRECTORY;
  return status.filetype != PHYSFS_FILETYPE_DIRECTORY &&
         (sample->size == ZIP64_MARK || std::cmp_equal(status.filesize, sample->size));
}

/// PhysicsFS reads an archive that ends as a zip for one, unless its name names another kind that takes it. Where it
/// reads a zip, the sums must be there to check.
int settle_zip(archive& mount) {
  if (!mount.zip.ends_as_zip()) return 0;
  if (mount.zip.found()) {
    if (library_reads_zip(mount)) return 0;
    PL_LOG(LOG2_DBG, "[%s] ends as a zip, and is read as another kind\n", mount.name.c_str());
    mount.zip.forget();
    return 0;
  }
  if (named_as_another_kind(mount)) {
    mount.zip.forget();
    return 0;
  }
  PL_LOG(LOG2_ERR, "[%s] refused: the directory of the zip cannot be found, so no sum could be checked\n",
         mount.name.c_str());
  VERR_SET(mount.err, VERR_DEVICE_IO, "the directory of the zip [%s] cannot be found", mount.name.c_str());
  return -1;
}

void* phy_mount(const char* url, const net_cancel* /*cancel*/, verr_info* err, vfs_handle* /*vol*/) {
  os_object<archive> mount = os_make<archive>();
  if (!mount) return nullptr;
  const uint32_t index = g_next_index++;
  mount->err = err;
  mount->mount_point = str_format("/%u", index);
  const bool in_memory = sv_of(parsed_url{url}.protocol) == "mem";
  if ((in_memory ? mount_memory(*mount, url, index) : mount_file(*mount, url)) != 0) return nullptr;
  if (settle_zip(*mount) == 0) return mount.release();
  phy_umount(mount.release());
  return nullptr;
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

std::string name_in_archive(std::string_view path) { return sv_join(sv_tokens(path, "/"), "/"); }

std::string name_in_tree(const archive& mount, std::string_view path) {
  return (mount.mount_point + '/').append(name_in_archive(path));
}

struct member_facts {
  plain_entry entry;
  uint64_t readable;
};

/// PhysicsFS misses a zip64 size where no zip64 end record stands, as a streaming writer leaves it out.
std::optional<member_facts> settle_size(const archive& mount, const std::string& name, bool is_link,
                                        member_facts facts) {
  const uint64_t reported = facts.entry.size;
  const std::optional<zip_large_member> large = is_link ? std::nullopt : mount.zip.large_member(name);
  if (large) {
    if (large->size != reported) {
      PL_LOG(LOG2_DBG, "[%s] size=%" PRIu64 " by the central directory, not %" PRIu64 "\n", name.c_str(), large->size,
             reported);
    }
    facts.readable = large->stored && large->size == reported ? reported : std::min(reported, LIBRARY_REACH);
    facts.entry.size = static_cast<int64_t>(large->size);
  } else if (facts.entry.size == ZIP64_MARK) {
    // That of a link's target, which PhysicsFS does not name, or one of a zip whose directory was not found, as when
    // other bytes stand before it. A member of another kind of archive that has just this size is refused too.
    PL_LOG(LOG2_ERR, "[%s] refused: its size stands in a zip64 field that cannot be found\n", name.c_str());
    PHYSFS_setErrorCode(PHYSFS_ERR_UNSUPPORTED);
    return std::nullopt;
  }
  return facts;
}

struct name_search {
  std::string_view name;
  bool found = false;
};

PHYSFS_EnumerateCallbackResult find_name(void* search, const char* /*dir*/, const char* name) {
  auto& [wanted, found] = *static_cast<name_search*>(search);
  found = wanted == name;
  return found ? PHYSFS_ENUM_STOP : PHYSFS_ENUM_OK;
}

/// Whether PhysicsFS lists the name in its directory, though it may refuse to show what it names.
bool library_lists(const archive& mount, std::string_view path) {
  const std::string archived = name_in_archive(path);
  const size_t slash = std::min(archived.rfind('/'), archived.size());
  name_search search{.name = std::string_view{archived}.substr(slash == archived.size() ? 0 : slash + 1)};
  const std::string dir = name_in_tree(mount, archived.substr(0, slash == archived.size() ? 0 : slash));
  PHYSFS_enumerate(dir.c_str(), find_name, &search);
  return search.found;
}

/// Leaves the reason for a failure with PhysicsFS: a name that is not in the archive, whatever its characters, is not
/// found, and so is one that PhysicsFS shows in place of another.
bool stat_in_library(const archive& mount, std::string_view path, PHYSFS_Stat* out) {
  if (mount.zip.shows_another(name_in_archive(path))) {
    PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
    return false;
  }
  if (PHYSFS_stat(name_in_tree(mount, path).c_str(), out) != 0) return true;
  const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  PHYSFS_setErrorCode(code == PHYSFS_ERR_BAD_FILENAME && !library_lists(mount, path) ? PHYSFS_ERR_NOT_FOUND : code);
  return false;
}

/// Leaves the reason for a failure with PhysicsFS. It tells no link's target, so a link shows as the file it leads to.
std::optional<member_facts> describe(const archive& mount, std::string_view path) {
  const std::string name = name_in_tree(mount, path);
  PHYSFS_Stat status;
  if (!stat_in_library(mount, path, &status)) return std::nullopt;
  const bool is_link = status.filetype == PHYSFS_FILETYPE_SYMLINK;
  if (is_link) {
    const physfs_file_ptr target{PHYSFS_openRead(name.c_str())};
    if (!target) return std::nullopt;
    status.filesize = PHYSFS_fileLength(target.get());
    // A directory opens through a link as if it were an empty file.
    if (status.filesize == 0) PHYSFS_setErrorCode(PHYSFS_ERR_NOT_A_FILE);
    if (status.filesize <= 0) return std::nullopt;
  }
  const int64_t size = std::max<int64_t>(status.filesize, 0);
  const member_facts facts{
      .entry = {.is_dir = status.filetype == PHYSFS_FILETYPE_DIRECTORY,
                .size = size,
                .modified = status.modtime > 0 ? status.modtime : mount.modified},
      // Whether another kind of archive keeps a member stored is not known.
      .readable = std::min<uint64_t>(size, LIBRARY_REACH),
  };
  return facts.entry.is_dir ? facts : settle_size(mount, name_in_archive(path), is_link, facts);
}

int read_status(const archive& mount, const char* path, os_file_stat* out, uint64_t* readable = nullptr) {
  const std::optional<member_facts> facts = describe(mount, path);
  if (!facts) return failed(mount.err);
  *out = plain_status(facts->entry, path);
  if (readable != nullptr) *readable = facts->readable;
  return 0;
}

/// Records why a member that is unpacked into memory cannot be opened, and answers null.
PHYSFS_File* refuse_unpacking(const archive& mount, const member& opened, verrno code, const char* why) {
  PL_LOG(LOG2_ERR, "[%s] size=%" PRId64 " refused: %s\n", opened.name.c_str(), opened.status.size, why);
  VERR_SET(mount.err, code, "[%s] of %" PRId64 " bytes: %s", opened.name.c_str(), opened.status.size, why);
  return nullptr;
}

/// A 7z member costs at least twice its size while it opens, and its size while it is open.
PHYSFS_File* open_in_library(archive& mount, member& opened) {
  const auto open = [&] { return PHYSFS_openRead(opened.name_in_tree.c_str()); };
  if (!mount.unpacks_members) {
    if (PHYSFS_File* const file = opened.ledger.note(open)) return file;
    failed(mount.err);
    return nullptr;
  }

  const physfs_reserve reserve{static_cast<uint64_t>(opened.status.size)};
  if (!reserve.held()) {
    return std::cmp_greater(opened.status.size, SIZE_MAX / 2)
               ? refuse_unpacking(mount, opened, VERR_FILE_TOO_LARGE, "it is unpacked into memory, and cannot fit")
               : refuse_unpacking(mount, opened, VERR_OUT_OF_MEMORY, "there is no memory to unpack it into");
  }
  PHYSFS_File* const file = opened.ledger.note(open);
  if (file != nullptr) return file;
  const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  if (code == PHYSFS_ERR_OUT_OF_MEMORY) {
    return refuse_unpacking(mount, opened, VERR_OUT_OF_MEMORY, "there is no memory for its block of the archive");
  }
  PHYSFS_setErrorCode(code);
  failed(mount.err);
  return nullptr;
}

void* open_member(archive& mount, const char* path) {
  os_object<member> opened = os_make<member>();
  if (!opened || read_status(mount, path, &opened->status, &opened->readable) != 0) return nullptr;
  opened->err = mount.err;
  opened->mount = &mount;
  opened->zip = &mount.zip;
  opened->name = name_in_archive(path);
  opened->name_in_tree = name_in_tree(mount, path);
  if (os_file_type_is_dir(opened->status.type)) {
    VERR_SET_CODE(mount.err, VERR_IS_DIRECTORY);
    return nullptr;
  }
  if (opened->status.size == 0) return opened.release();

  opened->file.reset(open_in_library(mount, *opened));
  return opened->file ? opened.release() : nullptr;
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

int invalid_offset(verr_info* err) {
  VERR_SET_CODE(err, VERR_BAD_ARGUMENT);
  return -1;
}

/// Answers -1 for a read that would reach where PhysicsFS does not read right, so that it is never asked for those
/// bytes. The part below is not answered alone either: the kernel would take a short count for the end of the file.
int refuse_beyond_reach(const member& opened, int64_t offset, size_t size) {
  if (std::cmp_equal(opened.readable, opened.status.size)) return 0;
  if (std::cmp_less_equal(offset, opened.readable) && size <= opened.readable - static_cast<uint64_t>(offset)) return 0;
  PL_LOG(LOG2_ERR,
         "[%s] off=%" PRId64 " refused: the archive library reads only the first %" PRIu64 " bytes of this member\n",
         opened.name.c_str(), offset, opened.readable);
  VERR_SET(opened.err, VERR_FILE_TOO_LARGE, "the archive library reads only the first %" PRIu64 " bytes of [%s]",
           opened.readable, opened.name.c_str());
  return -1;
}

/// Once a read has ended at 4 GiB in compressed data, the place that PhysicsFS keeps has wrapped to 0, and a seek would
/// start from there: the member is opened afresh, as it is where a failed read left the place unknown. A stored member
/// that reads right beyond goes on as it is.
bool open_again_where_wrapped(member& opened) {
  const bool wrapped = opened.position_lost || std::cmp_greater_equal(opened.position, LIBRARY_REACH);
  if (opened.readable > LIBRARY_REACH || !wrapped) return true;
  physfs_file_ptr again{opened.ledger.note([&] { return PHYSFS_openRead(opened.name_in_tree.c_str()); })};
  if (!again) return false;
  opened.file = std::move(again);
  opened.position = 0;
  return true;
}

/// A seek in compressed data can mean unpacking it from the start, so one to the current position is left out.
int move_to(member& opened, int64_t offset) {
  if (offset == opened.position && !opened.position_lost) return 0;
  if (!opened.file) PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
  if (!opened.file || !open_again_where_wrapped(opened) || PHYSFS_seek(opened.file.get(), offset) == 0) {
    return failed(opened.err);
  }
  opened.position = offset;
  opened.position_lost = false;
  return 0;
}

/// Once damage is found in a member, no read of it is answered: what came before may be just as wrong.
int refuse_damaged(const member& opened) {
  if (!opened.mount->damaged.contains(opened.status.ino)) return 0;
  PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
  return failed(opened.err);
}

int found_damage(member& opened, int64_t offset) {
  const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
  // A lack of memory, or of the archive's file, is no damage of the member's.
  if (code == PHYSFS_ERR_OK || code == PHYSFS_ERR_CORRUPT) {
    PL_LOG(LOG2_ERR, "[%s] off=%" PRId64 " damaged: no read of it is answered any more\n", opened.name.c_str(), offset);
    opened.mount->damaged.insert(opened.status.ino);
  }
  PHYSFS_setErrorCode(code);
  return failed(opened.err);
}

/// The bytes at `offset`, where the member stands, read and taken note of. False where they are not all there, or
/// once they show damage.
bool read_noted(member& opened, char* data, size_t size, int64_t offset) {
  // An error that an earlier call left behind must not be taken for this one's.
  PHYSFS_getLastErrorCode();
  opened.position_lost = true;
  // Where PhysicsFS answers fewer bytes, or fails, the buffer holds nothing that may go out.
  if (!std::cmp_equal(PHYSFS_readBytes(opened.file.get(), data, size), size) ||
      !opened.zip->check(opened.status, {data, size}, offset)) {
    return false;
  }
  opened.position = offset + static_cast<int64_t>(size);
  opened.position_lost = false;
  return true;
}

/// The end of a member goes out only once its sum has come that far, so what lies before is read first: the kernel
/// keeps the pages that it was given, and a later read of the whole member would never ask for them again. Where more
/// than MAX_GAP lies before, as before the index at the end of a large video, that would cost a read of the whole
/// member for a look at its end, and the end goes out unchecked.
int sum_up_to(member& opened, int64_t offset) {
  constexpr int64_t MAX_GAP = 64 << 20;
  constexpr size_t CHUNK_SIZE = 0x8000;
  if (offset - opened.zip->summed(opened.status) > MAX_GAP) return 0;
  char chunk[CHUNK_SIZE];
  for (int64_t at = opened.zip->summed(opened.status); at < offset; at = opened.zip->summed(opened.status)) {
    if (move_to(opened, at) != 0) return -1;
    if (!read_noted(opened, chunk, std::min<uint64_t>(CHUNK_SIZE, offset - at), at)) return found_damage(opened, at);
  }
  return 0;
}

ssize_t phy_read(void* file, void* data, size_t size, int64_t offset) {
  member& opened = member_of(file);
  if (offset == VFS_CURRENT_OFFSET) offset = opened.position;
  if (offset < 0) return invalid_offset(opened.err);
  if (!opened.file || offset >= opened.status.size) return 0;
  const size_t wanted = std::min<uint64_t>(size, opened.status.size - offset);
  const bool reaches_end = offset + static_cast<int64_t>(wanted) == opened.status.size;
  if (refuse_damaged(opened) != 0 || refuse_beyond_reach(opened, offset, size) != 0 ||
      (reaches_end && sum_up_to(opened, offset) != 0) || move_to(opened, offset) != 0) {
    return -1;
  }
  if (!read_noted(opened, static_cast<char*>(data), wanted, offset)) return found_damage(opened, offset);
  return static_cast<ssize_t>(wanted);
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
  member& opened = member_of(file);
  if (offset < 0) return invalid_offset(opened.err);
  // As a read of the byte there.
  return refuse_beyond_reach(opened, offset, 1) == 0 && move_to(opened, offset) == 0 ? offset : -1;
}

int phy_fstat(void* file, os_file_stat* out) {
  *out = member_of(file).status;
  return 0;
}

PHYSFS_EnumerateCallbackResult add_name(void* entries, const char* /*dir*/, const char* name) {
  static_cast<std::vector<plain_entry>*>(entries)->push_back({.name = name});
  return PHYSFS_ENUM_OK;
}

/// A name that PhysicsFS lists, but by which no member can be served as the archive names it, is left out of the
/// listing rather than shown as another.
bool is_left_out(const archive& mount, std::string_view dir, const std::string& name) {
  dir = sv_trim_right(dir, "/");
  const std::string path = str_format("%.*s/%s", static_cast<int>(dir.size()), dir.data(), name.c_str());
  const char* why = nullptr;
  PHYSFS_Stat status;
  if (!is_child_name(name)) {
    why = "no name of a directory's entry";
  } else if (mount.zip.shows_another(name_in_archive(path))) {
    why = "the archive names it otherwise, with a NUL inside or a '/' in front";
  } else if (PHYSFS_stat(name_in_tree(mount, path).c_str(), &status) == 0) {
    const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    if (code == PHYSFS_ERR_NOT_FOUND || code == PHYSFS_ERR_BAD_FILENAME) why = PHYSFS_getErrorByCode(code);
  }
  if (why != nullptr) PL_LOG(LOG2_ERR, "[%s] left out of the listing: %s\n", path.c_str(), why);
  return why != nullptr;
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
  std::erase_if(entries, [&](const plain_entry& entry) { return is_left_out(mount, path, entry.name); });
  for (plain_entry& entry : entries) {
    // A member that cannot be described stays listed, so that whoever wants it gets the error.
    const std::optional<member_facts> facts = describe(mount, path + ('/' + entry.name));
    entry.is_dir = facts && facts->entry.is_dir;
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
