// Which mount the end of a mount takes away: only its own, wherever it stands.
#include "zbue/fuse/mount_point.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libpal/basic/owner.h"
#include "support/expect.h"
#include "support/mount.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

namespace {

/// A FUSE mount on `dir` whose requests nobody reads, made as the library makes one: the end of a mount needs no
/// request answered.
bool mount_fuse(const std::string& dir, int fd) {
  const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
  const bool mounted = mount("zbue-test", dir.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  EXPECT_TRUE(mounted) << std::strerror(errno);
  return mounted;
}

using types = std::vector<std::string>;

/// The types of the mounts on `dir`, from the bottom up. Unlike a look at the files, this asks no FUSE mount. The
/// table writes a space or a tab of a name as three octal digits after a backslash.
types types_mounted_at(std::string dir) {
  for (const auto& [plain, escaped] : {std::pair{" ", "\\040"}, {"\t", "\\011"}}) {
    for (size_t at = 0; (at = dir.find(plain, at)) != dir.npos; at += 4) dir.replace(at, 1, escaped);
  }
  types found;
  std::istringstream table{read_file("/proc/self/mounts")};
  for (std::string device, at, type, rest; table >> device >> at >> type && std::getline(table, rest);) {
    if (at == dir) found.push_back(type);
  }
  return found;
}

TEST(MountPoint, TheEndTakesAwayOurMountAndNeverOneMadeOverItEvenBeforeItWasNoted) {
  // In a directory whose name the mount table writes otherwise.
  const temp_dir parent;
  const std::string spaced = parent / "a b\tc";
  ASSERT_EQ(mkdir(spaced.c_str(), 0700), 0);
  const scoped_env tmp{"TMPDIR", spaced};
  for (const bool covered : {false, true}) {
    const mount_point dir;
    const unique_fd connection{open("/dev/fuse", O_RDWR | O_CLOEXEC)};
    ASSERT_TRUE(connection) << std::strerror(errno);
    ASSERT_TRUE(myfuse_note_mount_dir(dir.path().c_str(), dir.path().c_str())) << std::strerror(errno);
    ASSERT_TRUE(mount_fuse(dir.path(), connection.get()));
    {
      // Someone mounts over it before the mount has even been taken note of, as a slow start lets them.
      std::optional<tmpfs_mount> over;
      if (covered) over.emplace(dir.path());
      ASSERT_TRUE(myfuse_set_mount_point(connection.get()));
      myfuse_remove_mount_point();
      EXPECT_EQ(types_mounted_at(dir.path()), (covered ? types{"fuse", "tmpfs"} : types{}));
    }
    EXPECT_EQ(types_mounted_at(dir.path()), (covered ? types{"fuse"} : types{}));
  }
}

TEST(MountPoint, TheEndTakesAwayOnlyWhatIsOnTheNotedDirectoryWhileAStepOfItsPathIsSwappedForALink) {
  constexpr int RUNS = 300;
  const temp_dir parent, elsewhere;
  const std::string step = parent / "step", link = parent / "link", dir = step + "/mnt";
  ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((elsewhere / "mnt").c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.path().c_str(), link.c_str()), 0);
  const tmpfs_mount theirs{elsewhere / "mnt"};
  const unique_fd held{open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_TRUE(held) << std::strerror(errno);
  const std::string reach = "/proc/self/fd/" + std::to_string(held.get());

  // The path leads by turns to our directory and, through the link, to a mount of someone else's.
  std::atomic<bool> done = false;
  std::thread swapper{[&] {
    while (!done) renameat2(AT_FDCWD, step.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  }};
  for (int run = 0; run < RUNS && is_mounted(elsewhere / "mnt"); ++run) {
    const unique_fd connection{open("/dev/fuse", O_RDWR | O_CLOEXEC)};
    ASSERT_TRUE(connection) << std::strerror(errno);
    ASSERT_TRUE(myfuse_note_mount_dir(dir.c_str(), reach.c_str())) << std::strerror(errno);
    if (!mount_fuse(reach, connection.get())) break;
    // Noted only when the table showed it at the path; either way, ours goes at last.
    if (myfuse_set_mount_point(connection.get())) myfuse_remove_mount_point();
    while (umount2(reach.c_str(), MNT_DETACH) == 0) continue;
  }
  done = true;
  swapper.join();
  EXPECT_TRUE(is_mounted(elsewhere / "mnt"));
}

}  // namespace
