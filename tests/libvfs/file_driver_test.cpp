// What only the local directory driver does.
#include <filesystem>

#include "libvfs/volume.h"
#include "support/expect.h"
#include "support/mount.h"

namespace {

TEST(FileDriver, MountsOnlyADirectoryThatExists) {
  const temp_dir dir;
  write_file(dir / "file", "");
  EXPECT_TRUE(mount_volume("file://" + dir.path() + "//?read_timeout=3"));
  EXPECT_TRUE(mount_volume("file://localhost" + dir.path()));

  const std::pair<std::string, const char*> refused[] = {
      {"zpb://user:secret@host" + dir.path(), "unsupported scheme [zpb]"},
      {"file://host" + dir.path(), "unsupported host [host]"},
      {dir / "none", "No such file or directory"},
      {dir / "file", "Not a directory"},
      {"?options=rw", "Invalid parameter."},
  };
  for (const auto& [url, reason] : refused) {
    verr_info err{};
    EXPECT_EQ(vfs_mount(url.c_str(), &err), nullptr) << url;
    EXPECT_TRUE(contains(verr_info_msg(&err), reason));
  }
}

TEST(FileDriver, NeverActsOnAPathThatWasCutToFit) {
  const temp_dir dir;
  write_file(dir / "file", "");
  const vfs_volume_ptr vol = mount_volume(dir.path());
  std::string path;
  while (path.size() < PL_MAX_PATH - 8) path += "/.";
  path += "/file";

  EXPECT_EQ(errno_in(vol, vfs_unlink(vol.get(), path.c_str())), ENAMETOOLONG);
  EXPECT_EQ(errno_in(vol, vfs_rename(vol.get(), "/file", path.c_str(), true)), ENAMETOOLONG);
  EXPECT_EQ(vfs_open2(vol.get(), path.c_str(), PL_O_RDONLY, 0), nullptr);
  EXPECT_EQ(vfs_get_errno(vol.get()), ENAMETOOLONG);
}

TEST(FileDriver, FollowsNoLinkForTheKernelWhichMayKnowItAsSomethingElse) {
  const temp_dir dir, outside;
  std::filesystem::create_directory(outside / "sub");
  write_file(outside / "sub/victim", "kept");
  write_file(dir / "own", "");
  std::filesystem::create_directory_symlink(outside.path(), dir / "dir");
  std::filesystem::create_symlink(outside / "sub/victim", dir / "file");
  const vfs_volume_ptr vol = mount_volume(dir.path());
  vfs_handle* const v = vol.get();
  EXPECT_EQ(vfs_access(v, "/dir/sub/victim", F_OK), 0);

  vfs_set_mnt_dir(v, "/mnt");
  EXPECT_EQ(errno_in(vol, vfs_truncate(v, "/file", 0)), ELOOP);
  EXPECT_EQ(errno_in(vol, vfs_unlink(v, "/dir/sub/victim")), ELOOP);
  EXPECT_EQ(errno_in(vol, vfs_rename(v, "/own", "/dir/sub/victim", true)), ELOOP);
  EXPECT_EQ(vfs_opendir(v, "/dir"), nullptr);
  for (const char* path : {"/file", "/dir/sub/victim"}) EXPECT_EQ(vfs_open2(v, path, PL_O_RDWR, 0), nullptr) << path;
  EXPECT_EQ(read_file(outside / "sub/victim"), "kept");
}

TEST(FileDriver, ListsByPatternWithLinkTargets) {
  const temp_dir dir;
  write_file(dir / "other", "");
  std::filesystem::create_symlink("other", dir / "a.txt");
  const vfs_volume_ptr vol = mount_volume(dir.path());

  const vfs_dir_ptr listing{vfs_opendir2(vol.get(), "/", "*.txt")};
  const os_dirent* const entry = vfs_readdir(listing.get());
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->link_target, "other");
  EXPECT_EQ(vfs_readdir(listing.get()), nullptr);
}

TEST(FileDriver, AnswersTheCommandsOnTheHostAndItsProcess) {
  const temp_dir dir;
  std::filesystem::create_directory(dir / "sub");
  const vfs_volume_ptr vol = mount_volume(dir.path());
  vfs_handle* const v = vol.get();

  int os_type = 0;
  EXPECT_EQ(vfs_get_os_type(v, &os_type), 0);
  EXPECT_EQ(os_type, 2);
  EXPECT_EQ(vfs_get_active_time(v), 0U);
  EXPECT_EQ(vfs_get_errcode(v), VERR_BAD_ARGUMENT);

  uint32_t old_mask = 0;
  EXPECT_EQ(vfs_umask(v, 027, nullptr), 0);
  EXPECT_EQ(vfs_umask(v, 022, &old_mask), 0);
  EXPECT_EQ(old_mask, 027U);

  char cwd[PL_MAX_PATH], resolved[PL_MAX_PATH];
  const std::filesystem::path start = std::filesystem::current_path();
  EXPECT_EQ(vfs_setcwd(v, dir.path().c_str()), 0);
  EXPECT_EQ(vfs_getcwd(v, cwd, sizeof cwd), 0);
  std::filesystem::current_path(start);
  EXPECT_EQ(vfs_chdir(v, cwd, "sub", sizeof cwd), 0);
  EXPECT_EQ(vfs_realpath(v, cwd, "x", resolved, sizeof resolved), 0);
  EXPECT_EQ(resolved, dir / "sub/x");

  os_dirent entry{};
  EXPECT_EQ(vfs_entry_info(v, cwd, 0, &entry), 0);
  EXPECT_STREQ(entry.name, "sub");
  os_volume_info info{};
  EXPECT_EQ(vfs_statfs(v, &info), 0);
  EXPECT_GT(info.total_bytes, 0U);

  EXPECT_EQ(vfs_set_remove_on_close(open_in(vol, "/passing", CREATE_TO_WRITE).get(), true), 0);
  EXPECT_EQ(list_names(dir.path()), std::set<std::string>{"sub"});
}

}  // namespace
