// The mount table, as a signal handler reads it.
#include "libpal/os/mount_table.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/expect.h"
#include "support/tmpfs.h"

namespace {

TEST(MountTable, EscapesAPathAsTheTableWritesIt) {
  const struct {
    const char* path;
    const char* escaped;
  } cases[] = {
      {"/mnt/plain", "/mnt/plain"},
      {"/mnt/a b", "/mnt/a\\040b"},
      {"/t\tx\\y\nz", "/t\\011x\\134y\\012z"},
  };
  for (const auto& [path, escaped] : cases) {
    char out[64];
    ASSERT_TRUE(os_mount_path_escape(path, out, sizeof out)) << path;
    EXPECT_STREQ(out, escaped);
  }
  char small[8];
  EXPECT_FALSE(os_mount_path_escape("/mnt/a b", small, sizeof small));
  EXPECT_TRUE(os_mount_path_escape("/mnt/ab", small, sizeof small));
}

std::vector<os_mount_entry> mounts_at(const std::string& path) {
  char escaped[OS_MOUNT_PATH_ESCAPED_SIZE];
  EXPECT_TRUE(os_mount_path_escape(path.c_str(), escaped, sizeof escaped));
  std::vector<os_mount_entry> found;
  const auto keep = [](const os_mount_entry& entry, void* user) {
    if (entry.at_path) static_cast<std::vector<os_mount_entry>*>(user)->push_back(entry);
  };
  EXPECT_TRUE(os_mount_table_scan(escaped, keep, &found));
  return found;
}

dev_t device_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_dev;
}

TEST(MountTable, FindsTheMountsOnAPathInTheOrderThatTheyCoverEachOther) {
  const temp_dir parent;
  const std::string dir = parent / "with space\\and\ttab";
  std::filesystem::create_directory(dir);
  EXPECT_TRUE(mounts_at(dir).empty());

  const tmpfs_mount lower{dir};
  const dev_t lower_dev = device_of(dir);
  const tmpfs_mount upper{dir};
  const std::vector<os_mount_entry> found = mounts_at(dir);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].dev, lower_dev);
  EXPECT_EQ(found[1].dev, device_of(dir));
  EXPECT_NE(found[0].dev, found[1].dev);
  EXPECT_EQ(found[1].parent, found[0].id);
  EXPECT_STREQ(found[1].type, "tmpfs");
  // Neither the directory above nor one that only begins with the same text.
  EXPECT_TRUE(mounts_at(parent.path()).empty());
  EXPECT_TRUE(mounts_at(parent / "with space").empty());
}

}  // namespace
