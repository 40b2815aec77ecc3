// What access() and chmod() answer through a mount of a local directory, on this kernel and where the calls of newer
// kernels are missing.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "support/expect.h"
#include "support/mount.h"
#include "support/old_kernel.h"
#include "support/tmpfs.h"

namespace {

/// Mounts `source` by the program, in a child that the system answers as an old kernel when `old_kernel`.
std::unique_ptr<live_mount> mount_of(const std::string& source, bool old_kernel) {
  if (!old_kernel) return std::make_unique<live_mount>(source);
  return std::make_unique<live_mount>([&](const std::string& dir) {
    if (!refuse_new_file_calls()) {
      std::perror("seccomp");
      return 1;
    }
    std::string argv[] = {ZBUE_PROGRAM, "-q", "-u", source, "-m", dir, "-r", "options=rw"};
    std::vector<char*> words;
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    execv(words[0], words.data());
    std::perror(words[0]);
    return 1;
  });
}

/// A file of each mode that tells the answers apart, a directory with a file in it, and a link.
void make_entries(const std::string& dir) {
  ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0700), 0);
  for (const auto& [name, mode] : {std::pair{"file", 0644}, {"exec", 0755}, {"none", 0}, {"dir/inner", 0755}}) {
    write_file(dir + '/' + name, "x");
    ASSERT_EQ(chmod((dir + '/' + name).c_str(), mode), 0);
  }
  ASSERT_EQ(symlink("exec", (dir + "/link").c_str()), 0);
}

/// The errno of access() for each name and mask, one a line.
std::string access_answers(const std::string& dir) {
  std::string lines;
  for (const char* name : {"file", "exec", "none", "dir", "dir/inner", "link", "missing"}) {
    for (const auto& [mask, text] : {std::pair{F_OK, "F"}, {R_OK, "R"}, {W_OK, "W"}, {X_OK, "X"}}) {
      lines += std::string{name} + ' ' + text + ' ' + std::strerror(errno_of(access((dir + '/' + name).c_str(), mask)));
      lines += '\n';
    }
  }
  return lines;
}

mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class LocalModes : public testing::TestWithParam<bool> {};

TEST_P(LocalModes, AccessAndChmodAnswerAsTheSourceDoes) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "read-write");
    const tmpfs_dir source;
    make_entries(source.path());
    if (read_only) {
      ASSERT_EQ(mount(nullptr, source.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    const auto mount = mount_of(source.path(), GetParam());

    EXPECT_EQ(access_answers(mount->path()), access_answers(source.path()));
    for (const char* name : {"file", "none", "dir/inner", "link", "missing"}) {
      const int through_mount = errno_of(chmod((*mount / name).c_str(), 0604));
      EXPECT_EQ(through_mount, errno_of(chmod((source / name).c_str(), 0604))) << name;
    }
    EXPECT_EQ(mode_of(source / "exec"), read_only ? 0755U : 0604U);
  }
}

TEST_P(LocalModes, AccessAndChmodOfANameSwappedForALinkFail) {
  const temp_dir source;
  make_entries(source.path());
  const auto mount = mount_of(source.path(), GetParam());

  // The kernel holds them as regular files now, and asks the program about them by name.
  for (const char* name : {"file", "none"}) EXPECT_EQ(mode_of(*mount / name), mode_of(source / name)) << name;
  for (const char* name : {"file", "none"}) {
    ASSERT_EQ(unlink((source / name).c_str()), 0);
    ASSERT_EQ(symlink("exec", (source / name).c_str()), 0);
  }
  EXPECT_EQ(errno_of(access((*mount / "none").c_str(), F_OK)), ELOOP);
  EXPECT_EQ(errno_of(chmod((*mount / "file").c_str(), 0600)), ELOOP);
  EXPECT_EQ(mode_of(source / "exec"), 0755U);
}

INSTANTIATE_TEST_SUITE_P(On, LocalModes, testing::Values(false, true),
                         [](const auto& test) { return test.param ? "OldKernel" : "ThisKernel"; });

}  // namespace
