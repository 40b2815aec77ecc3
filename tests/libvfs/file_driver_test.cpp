// What only the local directory driver does.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "libpal/os/xattr.h"
#include "libvfs/drivers/file/beneath.h"
#include "libvfs/volume.h"
#include "support/expect.h"
#include "support/link_swap.h"
#include "support/mount.h"
#include "support/tmpfs.h"

namespace {

/// The walk, and the way that a mount takes on this system: openat2 where the system has it, which qemu-user lacks.
std::vector<resolve_way> ways_here() {
  const unique_fd root{open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  return {resolve_way::walk, resolve_way_for(root.get())};
}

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

TEST(FileDriver, TakesPathsLongerThanTheSystemTakesInOneCall) {
  const temp_dir dir;
  write_file(dir / "file", "");
  const vfs_volume_ptr vol = mount_volume(dir.path());
  vfs_handle* const v = vol.get();
  std::string dots;
  while (dots.size() <= PATH_MAX) dots += "/.";

  // All of the path counts: a part of it would name another file.
  EXPECT_EQ(errno_in(vol, vfs_unlink(v, (dots + "/fil").c_str())), ENOENT);
  EXPECT_EQ(vfs_rename(v, "/file", (dots + "/moved").c_str(), true), 0);
  EXPECT_EQ(list_names(dir.path()), std::set<std::string>{"moved"});

  std::string deep;
  for (char level = 'a'; level < 'a' + 17; ++level) {
    deep += '/' + std::string(250, level);
    ASSERT_EQ(vfs_mkdir(v, deep.c_str(), 0755), 0) << deep.size() << ": " << vfs_get_errstr(v);
  }
  write_at(open_in(vol, deep + "/file", CREATE_TO_WRITE), "deep", 0);
  const std::string renamed = deep + "/renamed";
  EXPECT_EQ(vfs_rename(v, (deep + "/file").c_str(), renamed.c_str(), false), 0);
  os_file_stat status{};
  EXPECT_EQ(vfs_stat(v, renamed.c_str(), &status), 0);
  EXPECT_EQ(status.size, 4);

  const unique_fd root{open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  for (const resolve_way way : ways_here()) {
    const beneath_entry at{root.get(), way, renamed.c_str()};
    struct stat found {};
    EXPECT_EQ(at.usable() ? fstatat(at.dir, at.name, &found, 0) : -1, 0) << strerror(errno);
    EXPECT_EQ(found.st_ino, status.ino);
  }
  EXPECT_TRUE(shell_succeeds("rm -r " + dir / "aaa*"));
}

TEST(FileDriver, FollowsNoLinkOnTheWayNorForTheKernelAtTheEnd) {
  const temp_dir dir, outside;
  std::filesystem::create_directory(outside / "sub");
  write_file(outside / "sub/victim", "kept");
  write_file(dir / "own", "");
  std::filesystem::create_directory_symlink(outside.path(), dir / "dir");
  std::filesystem::create_symlink(outside / "sub/victim", dir / "file");
  const std::string before = describe_entries(outside.path());
  const vfs_volume_ptr vol = mount_volume(dir.path());
  vfs_handle* const v = vol.get();

  // A caller of its own may name a link at the end of a path.
  os_file_stat status{};
  EXPECT_EQ(errno_in(vol, vfs_access(v, "/dir/sub/victim", F_OK)), ELOOP);
  EXPECT_EQ(errno_in(vol, vfs_stat(v, "/../dir", &status)), EXDEV);
  EXPECT_EQ(vfs_stat(v, "/file", &status), 0);
  EXPECT_EQ(status.size, 4);

  vfs_set_mnt_dir(v, "/mnt");
  const os_file_times times{{1000, 0}, {1000, 0}, OS_FILE_TIME_OMIT};
  const std::pair<const char*, int> on_the_link[] = {
      {"truncate", errno_in(vol, vfs_truncate(v, "/file", 0))},
      {"chmod", errno_in(vol, vfs_chmod(v, "/file", 0777))},
      {"chown", errno_in(vol, vfs_chown(v, "/file", 12, 34))},
      {"utimens", errno_in(vol, vfs_utimens(v, "/file", &times))},
      {"setxattr", errno_in(vol, vfs_setxattr(v, "/file", "user.x", "1", 1, OS_XATTR_SET))},
  };
  const std::pair<const char*, int> expected[] = {
      {"truncate", ELOOP}, {"chmod", ELOOP}, {"chown", 0}, {"utimens", 0}, {"setxattr", EPERM},
  };
  EXPECT_EQ(std::vector(std::begin(on_the_link), std::end(on_the_link)),
            std::vector(std::begin(expected), std::end(expected)));
  EXPECT_EQ(vfs_stat(v, "/file", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.mode));

  EXPECT_EQ(errno_in(vol, vfs_unlink(v, "/dir/sub/victim")), ELOOP);
  EXPECT_EQ(errno_in(vol, vfs_rename(v, "/own", "/dir/sub/victim", true)), ELOOP);
  EXPECT_EQ(errno_in(vol, vfs_mkdir(v, "/dir/sub/new", 0755)), ELOOP);
  EXPECT_EQ(vfs_opendir(v, "/dir"), nullptr);
  EXPECT_EQ(vfs_get_errno(v), ELOOP);
  for (const char* path : {"/file", "/dir/sub/victim"}) EXPECT_EQ(vfs_open2(v, path, PL_O_RDWR, 0), nullptr) << path;
  EXPECT_EQ(describe_entries(outside.path()), before);
}

/// A file, and an entry of every other kind beside it: a FIFO, a socket, a device (the null device), a directory and a
/// link to the file.
void make_entries_of_every_kind(const std::string& dir) {
  write_file(dir + "/file", "bytes");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mknod((dir + "/device").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
  ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("file", (dir + "/link").c_str()), 0);
  sockaddr_un address{.sun_family = AF_UNIX};
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", dir.c_str());
  const unique_fd socket_fd{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  ASSERT_EQ(bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

TEST(FileDriver, OpensForTheKernelOnlyARegularFileAndForItsOwnCallersWhatStandsThere) {
  // Not nodev, as the tree under a mount may be.
  const tmpfs_dir dir;
  make_entries_of_every_kind(dir.path());
  const vfs_volume_ptr vol = mount_volume(dir.path());
  vfs_handle* const v = vol.get();

  // Without a writer a FIFO opened for reading would wait, unless it is opened non-blocking, as these are.
  const vfs_wopen_args existing{.access = OS_ACCESS_READ, .disposition = OS_OPEN_EXISTING};
  const std::pair<const char*, std::function<vfs_handle*(const char*)>> slots[] = {
      {"open", [&](const char* path) { return vfs_open(v, path, OS_FILE_READ); }},
      {"wopen", [&](const char* path) { return vfs_wopen(v, path, existing); }},
      {"open2", [&](const char* path) { return vfs_open2(v, path, PL_O_RDONLY | PL_O_NONBLOCK, 0); }},
      {"create", [&](const char* path) { return vfs_open2(v, path, PL_O_RDWR | PL_O_CREAT | PL_O_NONBLOCK, 0644); }},
  };
  const auto answers = [&](const std::vector<const char*>& paths) {
    std::vector<std::string> lines;
    for (const auto& [slot, open] : slots) {
      for (const char* path : paths) {
        const vfs_file_ptr file{open(path)};
        lines.push_back(std::string{slot} + ' ' + path + ' ' + (file ? "opened" : strerror(vfs_get_errno(v))));
      }
    }
    return lines;
  };

  // The kernel opens every other kind itself, or refuses it: one here has come behind the mount.
  vfs_set_mnt_dir(v, "/mnt");
  std::vector<std::string> expected;
  for (const char* slot : {"open", "wopen", "open2", "create"}) {
    for (const auto& [path, answer] : std::vector<std::pair<const char*, int>>{{"/file", 0},
                                                                               {"/fifo", ENXIO},
                                                                               {"/socket", ENXIO},
                                                                               {"/device", ENXIO},
                                                                               {"/dir", EISDIR},
                                                                               {"/link", ELOOP}}) {
      expected.push_back(std::string{slot} + ' ' + path + ' ' + (answer == 0 ? "opened" : strerror(answer)));
    }
  }
  EXPECT_EQ(answers({"/file", "/fifo", "/socket", "/device", "/dir", "/link"}), expected);
  EXPECT_EQ(read_at(open_in(vol, "/file", PL_O_RDONLY), 8, 0), "bytes");
  EXPECT_EQ(list_names(dir.path()), (std::set<std::string>{"file", "fifo", "socket", "device", "dir", "link"}));

  // A create makes what is missing, and takes what is there as an open does.
  for (const char* path : {"/file", "/fifo"}) {
    EXPECT_FALSE(vfs_file_ptr{vfs_open2(v, path, PL_O_WRONLY | PL_O_CREAT | PL_O_EXCL, 0644)});
    EXPECT_EQ(vfs_get_errno(v), EEXIST);
  }
  EXPECT_TRUE(open_in(vol, "/new", PL_O_WRONLY | PL_O_CREAT | PL_O_EXCL));
  struct stat made {};
  EXPECT_EQ(stat((dir / "new").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode, S_IFREG | 0644);
  open_in(vol, "/file", CREATE_TO_WRITE);
  EXPECT_EQ(read_file(dir / "file"), "");

  // Its own callers open what they name, and a link is followed.
  write_file(dir / "file", "bytes");
  const vfs_volume_ptr own = mount_volume(dir.path());
  for (const char* path : {"/fifo", "/device", "/link"}) {
    EXPECT_TRUE(vfs_file_ptr{vfs_open(own.get(), path, OS_FILE_READ)}) << path;
  }
  EXPECT_EQ(read_at(vfs_file_ptr{vfs_open2(own.get(), "/link", PL_O_RDONLY, 0)}, 8, 0), "bytes");
}

TEST(FileDriver, ACreateForTheKernelRacingAMkfifoMakesAFileOrFailsAndNeverWaits) {
  // At least this long, and until both have happened, which a busy machine may delay.
  constexpr auto DURATION = std::chrono::seconds{2};
  const temp_dir dir;
  // In a child, which is ended when a create waits for the reader of a FIFO.
  const run_result race = run_forked([&] {
    const vfs_volume_ptr vol = mount_volume(dir.path());
    vfs_set_mnt_dir(vol.get(), "/mnt");
    std::atomic<bool> stop{false};
    std::thread writer{[&] {
      while (!stop) {
        mkfifo((dir / "y").c_str(), 0644);
        unlink((dir / "y").c_str());
      }
    }};
    int files = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto spent = start - start; spent < DURATION || ((files == 0 || refused == 0) && spent < TEST_DEADLINE);
         spent = std::chrono::steady_clock::now() - start) {
      const vfs_file_ptr file{vfs_open2(vol.get(), "/y", PL_O_WRONLY | PL_O_CREAT, 0644)};
      os_file_stat status{};
      if (!file) {
        EXPECT_EQ(vfs_get_errno(vol.get()), ENXIO);
        ++refused;
      } else if (vfs_fstat(file.get(), &status) == 0 && S_ISREG(status.mode)) {
        ++files;
      } else {
        ADD_FAILURE() << std::oct << status.mode << ' ' << vfs_get_errstr(vol.get());
      }
    }
    stop = true;
    writer.join();
    EXPECT_GT(files, 0);
    EXPECT_GT(refused, 0);
    return testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(race.status, 0) << race.output;
}

TEST(FileDriver, OpensForTheKernelInAForkOfTheProcessTheFileThatItNames) {
  const temp_dir dir;
  write_file(dir / "a", "a");
  write_file(dir / "b", "b");
  const vfs_volume_ptr vol = mount_volume(dir.path());
  vfs_set_mnt_dir(vol.get(), "/mnt");
  EXPECT_EQ(read_at(open_in(vol, "/a", PL_O_RDONLY), 1, 0), "a");

  // A daemon forks after the mount. Meanwhile a descriptor of the same number may name another file in the parent.
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const unique_fd reading{ready[0]}, writing{ready[1]};
  child_process child{[&] {
    char byte = 0;
    if (read(reading.get(), &byte, 1) != 1) return 2;
    const vfs_file_ptr file{vfs_open2(vol.get(), "/b", PL_O_RDONLY, 0)};
    char got[2] = {};
    return file && vfs_read(file.get(), got, 1, 0) == 1 && got[0] == 'b' ? 0 : 1;
  }};
  const unique_fd other{open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_EQ(write(writing.get(), "x", 1), 1);
  EXPECT_EQ(child.wait(), 0) << child.output();
}

/// Makes, empties, changes and removes files in "/a" by one way of resolving, while "a" keeps being swapped for a link
/// to a directory outside. Answers how often the paths resolved, and how often they met the link.
std::pair<int, int> work_beneath(int root, resolve_way way) {
  // At least this long, and until both have happened, which a busy machine may delay.
  constexpr auto DURATION = std::chrono::seconds{2};
  int resolved = 0, refused = 0;
  const auto usable = [&](const beneath_entry& at) {
    if (at.usable()) return true;
    EXPECT_EQ(errno, ELOOP);
    ++refused;
    return false;
  };
  const auto start = std::chrono::steady_clock::now();
  const auto working = [&] {
    const auto spent = std::chrono::steady_clock::now() - start;
    return spent < DURATION || ((resolved == 0 || refused == 0) && spent < TEST_DEADLINE);
  };
  while (working()) {
    const std::string name = "/a/" + std::to_string(resolved % 4);
    if (const beneath_entry at{root, way, name.c_str()}; usable(at)) {
      ++resolved;
      close(openat(at.dir, at.name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
      unlinkat(at.dir, at.name, 0);
    }
    if (const beneath_entry victim{root, way, "/a/victim"}; usable(victim)) {
      close(openat(victim.dir, victim.name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
      fchmodat(victim.dir, victim.name, 0777, 0);
    }
  }
  return {resolved, refused};
}

TEST(FileDriver, EitherWayOfResolvingStaysBeneathTheRootWhileADirectoryIsSwappedForALink) {
  for (const resolve_way way : ways_here()) {
    const temp_dir dir, outside;
    std::filesystem::create_directory(dir / "a");
    write_file(outside / "victim", "kept");
    const std::string before = describe_entries(outside.path());
    const unique_fd root{open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};

    std::pair<int, int> counts;
    {
      const link_swap swap{dir / "a", outside.path()};
      counts = work_beneath(root.get(), way);
      EXPECT_GT(swap.swaps(), 0U);
    }
    EXPECT_GT(counts.first, 0);
    EXPECT_GT(counts.second, 0);
    EXPECT_EQ(describe_entries(outside.path()), before);
  }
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
