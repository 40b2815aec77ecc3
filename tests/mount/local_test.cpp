// What a mount of a local directory does whatever else writes to that directory, shown with the real program.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/expect.h"
#include "support/link_swap.h"
#include "support/mount.h"

namespace {

namespace fs = std::filesystem;

/// Creates, writes, empties, changes the mode of, renames and removes files in `dir` until `stop`, and counts in
/// `made` the files that it made.
void keep_changing(const std::string& dir, const std::string& own, const std::atomic<bool>& stop,
                   std::atomic<int>& made) {
  for (int round = 0; !stop; ++round) {
    const std::string file = dir + '/' + own + std::to_string(round % 8), moved = file + ".moved";
    const unique_fd created{open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (created && write(created.get(), "x", 1) == 1) ++made;
    truncate((dir + "/victim").c_str(), 0);
    chmod((dir + "/victim").c_str(), 0777);
    chmod((dir + "/sub").c_str(), 0777);
    rename(file.c_str(), moved.c_str());
    unlink(moved.c_str());
    mkdir((dir + "/sub/" + own).c_str(), 0755);
    rmdir((dir + "/sub/" + own).c_str());
  }
}

TEST(LocalMount, ActsOnlyBeneathItsDirectoryWhileADirectoryThereIsSwappedForALink) {
  // At least this long, and until every writer has made a file, which a busy machine may delay.
  constexpr auto DURATION = std::chrono::seconds{3};
  constexpr int WRITERS = 3;
  const temp_dir base, outside;
  const std::string source = base / "source";
  fs::create_directories(source + "/a/sub");
  fs::create_directory(outside / "sub");
  write_file(outside / "victim", "kept");
  const std::string before = describe_entries(outside.path());
  // Relative, so that from the source it leads outside, and from the mount, where the kernel follows it, nowhere.
  const std::string target = "../../" + fs::path{outside.path()}.filename().string();
  ASSERT_EQ(fs::canonical(source + '/' + target), fs::canonical(outside.path()));

  live_mount mount{source};
  std::atomic<bool> stop{false};
  std::vector<std::atomic<int>> made(WRITERS);
  {
    const link_swap swap{source + "/a", target};
    std::vector<std::thread> writers;
    for (int i = 0; i < WRITERS; ++i) {
      writers.emplace_back([&, i] { keep_changing(mount / "a", "w" + std::to_string(i) + '-', stop, made[i]); });
    }
    std::this_thread::sleep_for(DURATION);
    EXPECT_TRUE(wait_until([&] { return std::ranges::all_of(made, [](const auto& count) { return count > 0; }); }));
    stop = true;
    for (std::thread& writer : writers) writer.join();
    EXPECT_GT(swap.swaps(), 0U);
  }
  EXPECT_EQ(describe_entries(outside.path()), before);
}

TEST(LocalMount, MakesRenamesAndStatsAPathLongerThanTheSystemTakesInOneCall) {
  constexpr int LEVELS = 17;
  const temp_dir source;
  live_mount mount{source.path()};

  std::vector<unique_fd> dirs;
  dirs.emplace_back(open(mount.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  size_t length = 0;
  for (char level = 'a'; level < 'a' + LEVELS; ++level) {
    const std::string name(250, level);
    ASSERT_EQ(errno_of(mkdirat(dirs.back().get(), name.c_str(), 0755)), 0) << length;
    dirs.emplace_back(openat(dirs.back().get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirs.back()) << strerror(errno);
    length += 1 + name.size();
  }
  ASSERT_GT(length, size_t{PATH_MAX});

  const int deepest = dirs.back().get(), parent = dirs[LEVELS - 1].get();
  {
    const unique_fd file{openat(deepest, "file", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    ASSERT_TRUE(file) << strerror(errno);
    ASSERT_EQ(write(file.get(), "deep", 4), 4);
  }
  EXPECT_EQ(errno_of(renameat(deepest, "file", deepest, "renamed")), 0);
  EXPECT_EQ(errno_of(renameat(parent, std::string(250, 'a' + LEVELS - 1).c_str(), parent, "moved")), 0);
  struct stat status {};
  EXPECT_EQ(errno_of(fstatat(parent, "moved/renamed", &status, AT_SYMLINK_NOFOLLOW)), 0);
  EXPECT_EQ(status.st_size, 4);
  mount.wait_for_releases();

  // The disk has it where the mount shows it.
  unique_fd on_disk{open(source.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  for (char level = 'a'; level < 'a' + LEVELS - 1; ++level) {
    on_disk.reset(openat(on_disk.get(), std::string(250, level).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  const unique_fd file{openat(on_disk.get(), "moved/renamed", O_RDONLY | O_CLOEXEC)};
  char bytes[8] = {};
  EXPECT_EQ(file ? read(file.get(), bytes, sizeof bytes) : -1, 4) << strerror(errno);
  EXPECT_STREQ(bytes, "deep");
  EXPECT_TRUE(shell_succeeds("rm -r " + source / std::string(250, 'a')));
}

}  // namespace
