// What every driver must do, as far as its kind of volume can.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "libpal/os/file_control.h"
#include "libpal/os/xattr.h"
#include "libvfs/volume.h"
#include "support/targets.h"

namespace {

class driver_test : public target_test {
 protected:
  vfs_handle* mount() {
    vol = mount_volume(serve());
    vfs_set_mnt_dir(vol.get(), "/mnt");
    return vol.get();
  }

  struct stat backing_status(const std::string& name) {
    struct stat status {};
    EXPECT_EQ(lstat((backing / name).c_str(), &status), 0) << name;
    return status;
  }

  vfs_volume_ptr vol;
};

struct ReadableDriver : driver_test {};
struct UploadingDriver : driver_test {};
struct PosixDriver : driver_test {};
INSTANTIATE_FOR_TARGETS(ReadableDriver, volume_ability::read);
INSTANTIATE_FOR_TARGETS(UploadingDriver, volume_ability::upload);
INSTANTIATE_FOR_TARGETS(PosixDriver, volume_ability::posix);

std::vector<std::string> read_names(vfs_handle* dir) {
  std::vector<std::string> names;
  while (const os_dirent* entry = vfs_readdir(dir)) names.emplace_back(entry->name);
  EXPECT_EQ(vfs_get_errcode(dir), VERR_OK) << vfs_get_errstr(dir);
  return names;
}

TEST_P(ReadableDriver, TellsTheStatusOfFilesDirectoriesAndTheVolume) {
  std::filesystem::create_directory(backing / "dir");
  write_file(backing / "dir/file", "12345");
  vfs_handle* const v = mount();

  os_file_stat root{}, dir{}, file{};
  ASSERT_EQ(vfs_lstat(v, "/", &root), 0);
  ASSERT_EQ(vfs_lstat(v, "/dir", &dir), 0);
  ASSERT_EQ(vfs_stat(v, "/dir/file", &file), 0);
  EXPECT_TRUE(S_ISDIR(root.mode) && S_ISDIR(dir.mode) && os_file_type_is_dir(dir.type));
  EXPECT_TRUE(S_ISREG(file.mode) && !os_file_type_is_dir(file.type));
  EXPECT_EQ(file.size, 5);
  EXPECT_GE(file.nlink, 1U);
  EXPECT_NE(file.ino, 0U);
  EXPECT_NE(file.ino, dir.ino);
  EXPECT_EQ(vfs_get_size(open_in(vol, "/dir/file", PL_O_RDONLY).get()), 5);
  EXPECT_EQ(vfs_access(v, "/dir/file", R_OK), 0);

  os_statfs facts{};
  ASSERT_EQ(vfs_statvfs(v, "/", &facts), 0);
  EXPECT_GT(facts.bsize, 0U);
  EXPECT_GE(facts.namemax, 255U);
  int read_only = -1;
  EXPECT_EQ(vfs_get_readonly(v, &read_only), 0);
  EXPECT_EQ(read_only, GetParam().ability == volume_ability::read);
  EXPECT_EQ(vfs_get_need_remount(v), 0);
}

TEST_P(ReadableDriver, SaysThatAMissingPathIsMissingAndGoesOn) {
  write_file(backing / "file", "x");
  vfs_handle* const v = mount();

  os_file_stat status{};
  EXPECT_EQ(errno_in(vol, vfs_lstat(v, "/none", &status)), ENOENT);
  EXPECT_EQ(errno_in(vol, vfs_access(v, "/none/below", F_OK)), ENOENT);
  EXPECT_EQ(vfs_open2(v, "/none", PL_O_RDONLY, 0), nullptr);
  EXPECT_EQ(vfs_get_errno(v), ENOENT);
  EXPECT_EQ(vfs_opendir(v, "/none"), nullptr);
  EXPECT_EQ(vfs_get_errno(v), ENOENT);
  EXPECT_EQ(read_at(open_in(vol, "/file", PL_O_RDONLY), 10, 0), "x");
}

TEST_P(ReadableDriver, ReadsAtAnyOffsetThroughTwoHandlesAtOnce) {
  const size_t size = (5 << 20) + 17;
  const std::string a = random_bytes(size, 1), b = random_bytes(size, 2);
  write_file(backing / "a", a);
  write_file(backing / "b", b);
  mount();

  const vfs_file_ptr file_a = open_in(vol, "/a", PL_O_RDONLY), file_b = open_in(vol, "/b", PL_O_RDONLY);
  const std::pair<size_t, size_t> reads[] = {
      {4096, 0}, {4096, 4096}, {1, 3 << 20}, {3 << 20, 1}, {100, size - 10}, {100, size}, {7, 0},
  };
  for (const auto& [length, offset] : reads) {
    EXPECT_TRUE(read_at(file_a, length, offset) == a.substr(offset, length)) << length << " at " << offset;
    EXPECT_TRUE(read_at(file_b, length, offset) == b.substr(offset, length)) << length << " at " << offset;
  }
  EXPECT_EQ(read_at(file_a, 100, size + 5000), "");
}

TEST_P(ReadableDriver, ListsKindsAndReturnsToAPosition) {
  std::filesystem::create_directories(backing / "dir/empty");
  std::map<std::string, bool> is_dir = {{"empty", true}};
  for (const std::string& name : ODD_NAMES) {
    write_file(backing / ("dir/" + name), name);
    is_dir[name] = false;
  }
  vfs_handle* const v = mount();

  const vfs_dir_ptr dir{vfs_opendir(v, "/dir")};
  std::map<std::string, bool> listed;
  std::vector<std::string> names;
  std::vector<int64_t> positions = {vfs_telldir(dir.get())};
  while (const os_dirent* entry = vfs_readdir(dir.get())) {
    names.emplace_back(entry->name);
    if (entry->name[0] != '.') listed[entry->name] = S_ISDIR(entry->stat.mode);
    positions.push_back(vfs_telldir(dir.get()));
  }
  ASSERT_EQ(listed, is_dir);

  for (const size_t index : {3, 0, 7}) {
    ASSERT_EQ(vfs_seekdir(dir.get(), positions[index]), 0);
    EXPECT_EQ(read_names(dir.get()), std::vector(names.begin() + index, names.end())) << index;
  }
  EXPECT_EQ(vfs_dir_is_empty(v, "/dir"), 0);
  EXPECT_EQ(vfs_dir_is_empty(v, "/dir/empty"), 1);
  EXPECT_EQ(vfs_dir_is_empty(v, "/none"), -1);
}

TEST_P(UploadingDriver, StoresNewAppendedAndEmptiedFiles) {
  vfs_handle* const v = mount();
  const auto store = [&](pl_oflags flags, std::string_view bytes, int64_t offset) {
    vfs_file_ptr file = open_in(vol, "/dir/a?b", flags);
    for (size_t at = 0; at < bytes.size(); at += 100000) write_at(file, bytes.substr(at, 100000), offset + at);
    EXPECT_EQ(vfs_finish(file.get()), 0) << vfs_get_errstr(v);
    const std::string stored = read_file(backing / "dir/a?b");
    EXPECT_EQ(vfs_release(file.release()), 0) << vfs_get_errstr(v);
    return stored;
  };
  ASSERT_EQ(vfs_mkdir(v, "/dir", 0755), 0) << vfs_get_errstr(v);

  const std::string bytes = random_bytes(5 << 20);
  EXPECT_TRUE(store(CREATE_TO_WRITE, bytes, 0) == bytes);
  EXPECT_TRUE(store(PL_O_WRONLY, "", 0) == bytes);
  EXPECT_TRUE(store(PL_O_WRONLY | PL_O_APPEND, "tail", bytes.size()) == bytes + "tail");
  EXPECT_EQ(store(CREATE_TO_WRITE, "short", 0), "short");
  EXPECT_EQ(store(CREATE_TO_WRITE, "", 0), "");
}

TEST_P(PosixDriver, WritesSeeksAndTruncatesThroughAHandle) {
  mount();
  const vfs_file_ptr file = open_in(vol, "/file", PL_O_RDWR | PL_O_CREAT | PL_O_EXCL);
  write_at(file, "0123456789", VFS_CURRENT_OFFSET);
  EXPECT_EQ(vfs_lseek(file.get(), -4, SEEK_END), 6);
  EXPECT_EQ(read_at(file, 2, VFS_CURRENT_OFFSET), "67");
  write_at(file, "ab", 2);
  EXPECT_EQ(vfs_ftruncate(file.get(), 5), 0);
  EXPECT_EQ(vfs_fsync(file.get()), 0);
  EXPECT_EQ(read_file(backing / "file"), "01ab4");

  const int64_t far = int64_t{5} << 30;
  write_at(file, "far", far);
  EXPECT_EQ(vfs_get_size(file.get()), far + 3);
  EXPECT_EQ(read_at(file, 10, far), "far");

  EXPECT_EQ(vfs_flock_file(file.get(), OS_FILE_LOCK_EXCLUSIVE), 0) << vfs_get_errstr(vol.get());
  EXPECT_EQ(vfs_funlock(file.get(), 0, 0), 0);
  EXPECT_EQ(vfs_open2(vol.get(), "/file", PL_O_WRONLY | PL_O_CREAT | PL_O_EXCL, 0644), nullptr);
  EXPECT_EQ(vfs_get_errno(vol.get()), EEXIST);
}

TEST_P(PosixDriver, OpensWithLibraryFlagsAndWithAnAccessMask) {
  vfs_handle* const v = mount();
  write_at(vfs_file_ptr{vfs_open(v, "/file", OS_FILE_WRITE | OS_FILE_CREATE)}, "bytes", 0);
  const vfs_file_ptr file{vfs_wopen(v, "/file", {.access = OS_ACCESS_READ, .disposition = OS_OPEN_EXISTING})};
  EXPECT_EQ(read_at(file, 10, 0), "bytes");
}

TEST_P(PosixDriver, MakesMovesAndRemovesNames) {
  write_file(backing / "a", "A");
  write_file(backing / "b", "B");
  vfs_handle* const v = mount();

  EXPECT_EQ(errno_in(vol, vfs_rename(v, "/a", "/b", false)), EEXIST);
  EXPECT_EQ(vfs_rename(v, "/a", "/b", true), 0);
  EXPECT_EQ(vfs_link(v, "/b", "/hard"), 0);
  EXPECT_EQ(vfs_unlink(v, "/b"), 0);
  EXPECT_EQ(read_file(backing / "hard"), "A");

  char target[64];
  EXPECT_EQ(vfs_symlink(v, "/no//such\\file", "/link"), 0);
  EXPECT_EQ(vfs_readlink(v, "/link", target, sizeof target), 14);
  EXPECT_STREQ(target, "/no//such\\file");

  EXPECT_EQ(vfs_mkfifo(v, "/fifo", 0600), 0);
  EXPECT_EQ(backing_status("fifo").st_mode, S_IFIFO | 0600U);
  EXPECT_EQ(vfs_mknod(v, "/node", S_IFCHR | 0600, 0x103), 0);
  EXPECT_EQ(backing_status("node").st_rdev, 0x103U);

  EXPECT_EQ(vfs_mkdir_default(v, "/dir"), 0);
  EXPECT_EQ(vfs_touch(v, "/dir/file"), 0);
  EXPECT_EQ(errno_in(vol, vfs_rmdir(v, "/dir")), ENOTEMPTY);
  EXPECT_EQ(vfs_remove2(v, "/dir/file", false), 0);
  EXPECT_EQ(vfs_rmdir2(v, "/dir", false), 0);
  EXPECT_FALSE(std::filesystem::exists(backing / "dir"));
}

TEST_P(UploadingDriver, ChangesAModeOrAnOwnerOnlyWhereItIsKeptAndElseFails) {
  write_file(backing / "file", "x");
  const struct stat before = backing_status("file");
  vfs_handle* const v = mount();
  const volume_target& target = GetParam();

  EXPECT_EQ(vfs_chmod(v, "/file", 0604) == 0, target.keeps_modes) << vfs_get_errstr(v);
  EXPECT_EQ(vfs_chown(v, "/file", 11, 12) == 0, target.keeps_owners) << vfs_get_errstr(v);
  const struct stat after = backing_status("file");
  EXPECT_EQ(after.st_mode, target.keeps_modes ? S_IFREG | 0604U : before.st_mode);
  EXPECT_EQ(after.st_uid, target.keeps_owners ? 11U : before.st_uid);
  EXPECT_EQ(after.st_gid, target.keeps_owners ? 12U : before.st_gid);
}

TEST_P(PosixDriver, SetsModeOwnerAndTimesOfAFileOrOfItsLink) {
  write_file(backing / "file", "x");
  std::filesystem::create_symlink("file", backing / "link");
  std::filesystem::create_symlink("none", backing / "dangling");
  vfs_handle* const v = mount();

  const bool follows = GetParam().follows_final_links;
  const char* const followed = follows ? "/link" : "/file";
  uint32_t mode = 0;
  EXPECT_EQ(vfs_chmod(v, "/file", 0604), 0);
  EXPECT_EQ(vfs_get_mode(v, "/link", &mode), 0);
  EXPECT_EQ(mode, follows ? S_IFREG | 0604U : S_IFLNK | 0777U);
  EXPECT_EQ(vfs_chown(v, followed, 11, 12), 0);
  EXPECT_EQ(vfs_lchown(v, "/link", 21, 22), 0);
  EXPECT_EQ(backing_status("file").st_uid, 11U);
  EXPECT_EQ(backing_status("link").st_gid, 22U);

  const os_file_times both{{1000, 1}, {2000, 2}, OS_FILE_TIME_OMIT};
  const os_file_times only_mtime{OS_FILE_TIME_OMIT, {0, 0}, OS_FILE_TIME_OMIT};
  EXPECT_EQ(vfs_utimens(v, followed, &both), 0);
  EXPECT_EQ(vfs_utimens(v, "/file", &only_mtime), 0);
  EXPECT_EQ(vfs_lutimens(v, "/dangling", &both), 0);
  EXPECT_EQ(backing_status("file").st_atim.tv_nsec, 1);
  EXPECT_EQ(backing_status("file").st_mtime, 0);
  EXPECT_EQ(backing_status("dangling").st_mtime, 2000);

  const vfs_file_ptr file = open_in(vol, "/file", PL_O_RDWR);
  EXPECT_EQ(vfs_fchmod(file.get(), 0640), 0);
  EXPECT_EQ(vfs_fchown(file.get(), 31, 32), 0);
  EXPECT_EQ(vfs_futime(file.get(), nullptr), 0);
  const struct stat status = backing_status("file");
  EXPECT_EQ(status.st_mode, S_IFREG | 0640U);
  EXPECT_EQ(status.st_gid, 32U);
  EXPECT_NEAR(status.st_mtime, time(nullptr), 60);
}

TEST_P(PosixDriver, GivesAnExtendedAttributeWholeOrItsLengthOrNotAtAll) {
  write_file(backing / "file", "");
  vfs_handle* const v = mount();
  const std::string value{"a\0\tb\n", 5};
  char buf[64];

  ASSERT_EQ(vfs_setxattr(v, "/file", "user.a", value.data(), value.size(), OS_XATTR_SET), 0) << vfs_get_errstr(v);
  EXPECT_EQ(errno_in(vol, vfs_setxattr(v, "/file", "user.a", "x", 1, OS_XATTR_CREATE)), EEXIST);
  EXPECT_EQ(vfs_getxattr(v, "/file", "user.a", nullptr, 0), 5);
  EXPECT_EQ(errno_in(vol, vfs_getxattr(v, "/file", "user.a", buf, 4)), ERANGE);
  EXPECT_EQ(vfs_getxattr(v, "/file", "user.a", buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), value);

  EXPECT_EQ(vfs_listxattr(v, "/file", nullptr, 0), 7);
  EXPECT_EQ(errno_in(vol, vfs_listxattr(v, "/file", buf, 6)), ERANGE);
  EXPECT_EQ(vfs_listxattr(v, "/file", buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "user.a");

  EXPECT_EQ(vfs_removexattr(v, "/file", "user.a"), 0);
  EXPECT_EQ(errno_in(vol, vfs_getxattr(v, "/file", "user.a", buf, sizeof buf)), ENODATA);
}

}  // namespace
