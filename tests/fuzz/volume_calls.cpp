/*
 * Mounts a volume and makes up to eight calls on it, one per letter, to see that a failure leaves
 * a reason and that answers fit their buffers. Each letter goes to call, which returns the plain
 * result of one operation or runs a helper that opens, uses and closes a directory or file.
 * Results end up in checked, which reads the error state kept on the volume, so it has to look
 * before the next operation changes that state.
 */
#include "fuzz/volume_calls.h"

#include <cstring>

#include "fuzz/outside.h"
#include "libpal/string/view.h"
#include "libvfs/path_commands.h"

namespace {

constexpr int SMALL_SIZE = 24;

/// A failure must have a reason, or the kernel would be told of a success.
int64_t checked(vfs_handle* vol, int64_t result) {
  REQUIRE(result >= 0 || (vfs_get_errcode(vol) != VERR_OK && vfs_get_errno(vol) > 0));
  return result;
}

template <typename Owner>
Owner opened(vfs_handle* vol, vfs_handle* handle) {
  // A null handle counts as -1, so a failed open needs a reason too. The owner is then null, and
  // the caller returns without touching it.
  checked(vol, handle != nullptr ? 0 : -1);
  return Owner{handle};
}

void list(vfs_handle* vol) {
  const auto dir = opened<vfs_dir_ptr>(vol, vfs_opendir(vol, "/d"));
  if (!dir) return;
  while (const os_dirent* const entry = vfs_readdir(dir.get())) {
    REQUIRE(entry->name[0] != '\0' && !sv_contains(entry->name, '/'));
    REQUIRE(std::strlen(entry->link_target) < sizeof entry->link_target);
  }
  checked(vol, vfs_seekdir(dir.get(), 0));
}

void read_file(vfs_handle* vol, pl_oflags flags) {
  const auto file = opened<vfs_file_ptr>(vol, vfs_open2(vol, "/f", flags, 0));
  if (!file) return;
  char bytes[SMALL_SIZE];
  // 1 << 32 is the first offset that 32 bits cannot hold; cut to 32 bits it would turn into 0.
  for (const int64_t offset : {int64_t{0}, int64_t{SMALL_SIZE}, int64_t{1} << 32, VFS_CURRENT_OFFSET}) {
    REQUIRE(checked(vol, vfs_read(file.get(), bytes, sizeof bytes, offset)) <= SMALL_SIZE);
  }
  checked(vol, vfs_get_size(file.get()));
}

void write_file(vfs_handle* vol, pl_oflags flags) {
  const auto file = opened<vfs_file_ptr>(vol, vfs_open2(vol, "/f", flags, 0644));
  if (!file) return;
  for (const int64_t offset : {0, 4}) REQUIRE(checked(vol, vfs_write(file.get(), "data", 4, offset)) <= 4);
  checked(vol, vfs_finish(file.get()));
  checked(vol, vfs_lseek(file.get(), 0, SEEK_END));
}

int64_t call(vfs_handle* vol, char letter) {
  os_file_stat status;
  os_statfs statistics;
  os_volume_info info;
  uint32_t mask = 0;
  char text[SMALL_SIZE] = "/";
  const auto terminated = [&](int result) {
    REQUIRE(result < 0 || std::strlen(text) < sizeof text);
    return result;
  };
  // These calls return a length and promise no terminator, so exactly 24 is still in range, while
  // a string in the same buffer may have at most 23 characters.
  const auto within_buffer = [](int length) {
    REQUIRE(length <= SMALL_SIZE);
    return length;
  };

  switch (letter) {
    // The helpers check their own calls, so 0 is returned to satisfy the outer check.
    case 'l': list(vol); return 0;
    case 'r': read_file(vol, PL_O_RDONLY); return 0;
    case 'R': read_file(vol, PL_O_RDWR); return 0;
    case 'w': write_file(vol, PL_O_WRONLY | PL_O_CREAT | PL_O_TRUNC); return 0;
    case 'a': write_file(vol, PL_O_RDWR | PL_O_APPEND); return 0;
    case 's': return vfs_stat(vol, "/d/f", &status);
    case 'v': return vfs_statvfs(vol, "/", &statistics);
    case 'i': return vfs_statfs(vol, &info);
    case 'm': return vfs_mkdir(vol, "/d", 0755);
    case 't': return vfs_truncate(vol, "/f", 0);
    case 'u': return vfs_umask(vol, 022, &mask);
    case 'k': return terminated(vfs_readlink(vol, "/f", text, sizeof text));
    case 'c': return terminated(vfs_getcwd(vol, text, sizeof text));
    case 'p': return terminated(vfs_realpath(vol, "/", "f", text, sizeof text));
    case 'x': return within_buffer(vfs_getxattr(vol, "/f", "user.a", text, sizeof text));
    case 'X': return within_buffer(vfs_listxattr(vol, "/f", text, sizeof text));
    default: return 0;
  }
}

}  // namespace

void run_volume_calls(const std::string& url, std::string_view calls) {
  // Letters that name no call use up a place as well, so a ninth letter is ignored even after
  // eight unknown ones.
  constexpr size_t MAX_CALLS = 8;
  verr_info err{};
  const vfs_volume_ptr vol{vfs_mount(url.c_str(), &err)};
  REQUIRE(vol || err.code != VERR_OK);
  if (!vol) return;
  for (const char letter : calls.substr(0, MAX_CALLS)) checked(vol.get(), call(vol.get(), letter));
}
