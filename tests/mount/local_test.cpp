// What a mount of a local directory does whatever else writes to that directory, shown with the real program.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/expect.h"
#include "support/link_swap.h"
#include "support/mount.h"
#include "support/tmpfs.h"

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

TEST(LocalMount, AFifoPutInPlaceOfACachedFileFailsToOpenAtOnceAndHoldsUpNoOtherRequest) {
  const temp_dir source;
  write_file(source / "x", "file");
  write_file(source / "other", "other");
  live_mount mount{source.path()};

  // Now the kernel holds it as a regular file, and asks the program to open it.
  struct stat cached {};
  ASSERT_EQ(stat((mount / "x").c_str(), &cached), 0);
  ASSERT_EQ(unlink((source / "x").c_str()), 0);
  ASSERT_EQ(mkfifo((source / "x").c_str(), 0644), 0);

  child_process fifo{{"cat", mount / "x"}};
  EXPECT_TRUE(wait_until([&] { return !fifo.running(); }));
  child_process other{{"cat", mount / "other"}};
  EXPECT_TRUE(wait_until([&] { return !other.running(); }));
  // A writer, so that an open that waits for one ends, and the test with it.
  close(open((source / "x").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_NE(fifo.wait(), 0);
  EXPECT_TRUE(contains(fifo.output(), "No such device or address"));
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(other.output(), "other");
}

/// What users of a file through a mount met.
struct use_counts {
  std::atomic<int> bytes{0};     ///< The file's bytes.
  std::atomic<int> failures{0};  ///< An open, a write or a read failed.
  std::atomic<int> kernels{0};   ///< The kernel had found a FIFO itself, and opened it without the program.
  std::atomic<int> others{0};    ///< Anything else: other bytes, or a file without a position.
};

/// Opens `path` non-blocking, so that a FIFO that the kernel opens itself waits for no writer, and reads at its start,
/// after writing `bytes` there when `writes`.
void use_once(const std::string& path, int flags, std::string_view bytes, bool writes, use_counts& counts) {
  const unique_fd file{open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644)};
  if (!file) {
    ++counts.failures;
    return;
  }
  if (lseek(file.get(), 0, SEEK_CUR) < 0 && errno == ESPIPE) {
    ++counts.kernels;
    return;
  }
  // A file that the program opened for the kernel has a position, whatever else becomes of it.
  if (writes && pwrite(file.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    ++(errno == ESPIPE ? counts.others : counts.failures);
    return;
  }
  char got[64];
  const ssize_t count = pread(file.get(), got, sizeof got, 0);
  if (count < 0) {
    ++counts.failures;
  } else {
    ++(std::string_view{got, static_cast<size_t>(count)} == bytes ? counts.bytes : counts.others);
  }
}

/// Runs `use` in `users` threads for a few seconds, and until one has met the file's bytes.
void use_for_a_while(int users, const std::function<void(use_counts&)>& use, use_counts& counts) {
  constexpr auto DURATION = std::chrono::seconds{2};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < users; ++i) {
    threads.emplace_back([&] {
      while (!stop) use(counts);
    });
  }
  std::this_thread::sleep_for(DURATION);
  EXPECT_TRUE(wait_until([&] { return counts.bytes > 0; }));
  stop = true;
  for (std::thread& thread : threads) thread.join();
}

/// A FIFO, a socket or a device (the zero device) at `path`.
void make_intruder(const std::string& path, mode_t kind) {
  if (kind != S_IFSOCK) {
    ASSERT_EQ(mknod(path.c_str(), kind | 0644, kind == S_IFCHR ? makedev(1, 5) : 0), 0) << strerror(errno);
    return;
  }
  sockaddr_un address{.sun_family = AF_UNIX};
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  const unique_fd listener{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << strerror(errno);
}

TEST(LocalMount, ReadsGiveTheFilesBytesOrFailWhileADeviceAFifoOrASocketIsExchangedForIt) {
  // Not nodev, so that a device there could be opened.
  const tmpfs_dir source;
  const std::string bytes = "the file's bytes\n";
  write_file(source / "x", bytes);
  // The kernel looks the name up at every open, so that more of the opens reach the program.
  live_mount mount{source.path(), "options=rw,entry_timeout=0"};

  constexpr int READERS = 3;
  for (const mode_t kind : {S_IFCHR, S_IFIFO, S_IFSOCK}) {
    const std::string intruder = source / "intruder";
    make_intruder(intruder, kind);
    use_counts counts;
    {
      const entry_swap swap{source / "x", intruder};
      use_for_a_while(
          READERS, [&](use_counts& into) { use_once(mount / "x", O_RDONLY, bytes, false, into); }, counts);
      EXPECT_GT(swap.swaps(), 0U);
    }
    EXPECT_EQ(counts.others, 0) << std::oct << kind;
    EXPECT_GT(counts.failures, 0) << std::oct << kind;
    EXPECT_EQ(unlink(intruder.c_str()), 0);
    EXPECT_EQ(read_file(source / "x"), bytes);
  }
}

TEST(LocalMount, ACreateRacingAMkfifoGivesANewFileOrFails) {
  const temp_dir source;
  // The kernel looks the name up at every open, so that it leaves more of the creates to the program.
  live_mount mount{source.path(), "options=rw,entry_timeout=0"};
  std::atomic<bool> stop{false};
  std::atomic<int> fifos{0};
  std::thread writer{[&] {
    const std::string fifo = source / "y";
    while (!stop) {
      if (mkfifo(fifo.c_str(), 0644) == 0) ++fifos;
      unlink(fifo.c_str());
    }
  }};

  // One, so that no other file made meanwhile stands at the name when the kernel asks about it between the write and
  // the read.
  use_counts counts;
  use_for_a_while(
      1, [&](use_counts& into) { use_once(mount / "y", O_RDWR | O_CREAT, "data", true, into); }, counts);
  stop = true;
  writer.join();
  EXPECT_GT(fifos, 0);
  EXPECT_EQ(counts.others, 0);
}

}  // namespace
