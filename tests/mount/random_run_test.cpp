// Random operations over several open handles, done to a mount and to a native directory, which must agree at every
// step. ZBUE_RANDOM_OPS and ZBUE_RANDOM_SEED in the environment choose another length and another run.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "support/mount.h"
#include "support/targets.h"
#include "support/tmpfs.h"

namespace {

constexpr size_t HANDLES = 6;
constexpr size_t NAMES = 4;
constexpr size_t MAX_OFFSET = 300000;
constexpr size_t MAX_LENGTH = 150000;

/// The allocator may keep what the buffers of all handles once took.
constexpr long MEMORY_SLACK_KIB = HANDLES * 200;

// A sanitizer holds freed memory back. The one for addresses fails the program's exit status for a leak instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

enum class action { open, close, write, pwrite, read, pread, seek, ftruncate, truncate, fstat, stat, rename, unlink };

/// Transfers come up most often.
constexpr action ACTIONS[] = {
    action::open,  action::open,  action::open,      action::close,    action::write,  action::write, action::write,
    action::write, action::write, action::pwrite,    action::pwrite,   action::read,   action::read,  action::read,
    action::read,  action::pread, action::pread,     action::seek,     action::fstat,  action::stat,  action::rename,
    action::read,  action::write, action::ftruncate, action::truncate, action::unlink,
};

constexpr int OPEN_FLAGS[] = {
    O_RDONLY,
    O_RDONLY,
    O_WRONLY | O_CREAT,
    O_WRONLY | O_CREAT | O_APPEND,
    O_WRONLY | O_CREAT | O_TRUNC,
    O_RDWR | O_CREAT,
    O_RDWR | O_APPEND,
    O_WRONLY | O_CREAT | O_EXCL,
};

struct step {
  action what;
  size_t handle, name, other_name, offset;
  int flags;
  std::string_view bytes;  ///< To write; a read asks for as many.
};

step random_step(std::mt19937& random, std::string_view pool) {
  const auto below = [&](size_t limit) { return random() % limit; };
  const size_t length = 1 + below(below(4) == 0 ? MAX_LENGTH : 3000);
  return {
      .what = ACTIONS[below(std::size(ACTIONS))],
      .handle = below(HANDLES),
      .name = below(NAMES),
      .other_name = below(NAMES),
      .offset = below(below(2) == 0 ? MAX_OFFSET : 5000),
      .flags = OPEN_FLAGS[below(std::size(OPEN_FLAGS))],
      .bytes = pool.substr(below(pool.size() - length), length),
  };
}

/// One of the two directories, with its open handles.
class side {
 public:
  explicit side(std::string dir) : dir_(std::move(dir)) {}

  /// All that the step showed.
  std::string take(const step& s) {
    seen_.clear();
    const long result = call(s);
    return result < 0 ? std::strerror(errno) : std::to_string(result) + ' ' + seen_;
  }

 private:
  long call(const step& s) {
    unique_fd& file = files_[s.handle];
    const std::string path = path_of(s.name);
    struct stat status {};
    switch (s.what) {
      case action::open: file.reset(open(path.c_str(), s.flags | O_CLOEXEC, 0644)); return file ? 0 : -1;
      case action::close: return close(file.release());
      case action::write: return write(file.get(), s.bytes.data(), s.bytes.size());
      case action::pwrite: return pwrite(file.get(), s.bytes.data(), s.bytes.size(), s.offset);
      case action::read:
      case action::pread: return read_uncached(file.get(), s);
      case action::seek: return lseek(file.get(), 0, s.offset % 2 == 0 ? SEEK_SET : SEEK_END);
      case action::ftruncate: return ftruncate(file.get(), s.offset);
      case action::truncate: return truncate(path.c_str(), s.offset);
      case action::fstat: return fstat(file.get(), &status) < 0 ? -1 : status.st_size;
      case action::stat: return stat(path.c_str(), &status) < 0 ? -1 : status.st_size;
      case action::rename: return rename(path.c_str(), path_of(s.other_name).c_str());
      case action::unlink: return unlink(path.c_str());
    }
    std::abort();
  }

  /// Or the kernel's cache would answer, and hide whatever the program holds.
  long read_uncached(int fd, const step& s) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    seen_.resize(s.bytes.size());
    return s.what == action::read ? read(fd, seen_.data(), seen_.size())
                                  : pread(fd, seen_.data(), seen_.size(), s.offset);
  }

  std::string path_of(size_t name) const { return dir_ + "/file" + std::to_string(name); }

  std::string dir_;
  std::array<unique_fd, HANDLES> files_;
  std::string seen_;
};

/// Ends with every handle closed.
void run_steps(std::mt19937& random, unsigned long count, const std::string& native, const std::string& mounted) {
  const std::string pool = random_bytes(2 * MAX_LENGTH);
  side expected{native}, actual{mounted};
  for (unsigned long done = 0; done < count; ++done) {
    const step s = random_step(random, pool);
    const std::string wanted = expected.take(s), got = actual.take(s);
    ASSERT_TRUE(got == wanted) << "step " << done << ", action " << static_cast<int>(s.what) << ": "
                               << testing::PrintToString(got.substr(0, 40)) << " instead of "
                               << testing::PrintToString(wanted.substr(0, 40));
  }
}

struct footprint {
  long memory_kib;  ///< Resident, without the pages of its program files.
  size_t descriptors;
};

footprint report_footprint(live_mount& mount, const char* when) {
  mount.wait_for_releases();
  const pid_t pid = mount.process().pid();
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const auto kib = [&](const std::string& key) { return std::stol(status.substr(status.find(key) + key.size())); };

  const footprint used{kib("RssAnon:"), open_descriptor_count(pid)};
  std::printf("%s: %ld KiB of data, %ld KiB in all, at most %ld KiB so far; %zu descriptors\n", when, used.memory_kib,
              kib("VmRSS:"), kib("VmHWM:"), used.descriptors);
  return used;
}

struct RandomRun : target_test {};
INSTANTIATE_FOR_TARGETS(RandomRun, volume_ability::posix);

TEST_P(RandomRun, AgreesWithANativeDirectoryAtEveryStepAndDoesNotGrow) {
  const unsigned long count = test_setting("ZBUE_RANDOM_OPS", 5000), warm_up = count / 5;
  std::mt19937 random{static_cast<uint32_t>(test_setting("ZBUE_RANDOM_SEED", 1))};
  const tmpfs_dir native{"size=256m"};
  // Buffers of about the size of the files, so that they fill and run out.
  live_mount mount{serve(), "options=rw&rcache_size=200k&wcache_size=100k", {"-l", "crit"}};

  ASSERT_NO_FATAL_FAILURE(run_steps(random, warm_up, native.path(), mount.path())) << "while warming up";
  const footprint warm = report_footprint(mount, "warm");
  ASSERT_NO_FATAL_FAILURE(run_steps(random, count - warm_up, native.path(), mount.path()));
  const footprint end = report_footprint(mount, "end");

  EXPECT_EQ(end.descriptors, warm.descriptors);
  EXPECT_TRUE(SANITIZED || end.memory_kib - warm.memory_kib <= MEMORY_SLACK_KIB);
  EXPECT_EQ(mount.unmount(), 0) << mount.process().output();
  EXPECT_TRUE(shell_succeeds("diff -r " + native.path() + ' ' + backing.path()));
}

}  // namespace
