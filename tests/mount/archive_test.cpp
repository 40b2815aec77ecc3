// A zip past 4 GiB on a real mount, whose compressed member the archive library cannot read beyond that point.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "support/mount.h"

namespace {

using namespace std::chrono_literals;

constexpr off_t MIB = off_t{1} << 20;

/// The errno of a call on the mount, which fails the test when it does not answer within a second.
int answers_at_once(const std::function<long()>& call) {
  std::future<int> done = std::async(std::launch::async, [&] { return errno_of(call()); });
  EXPECT_EQ(done.wait_for(1s), std::future_status::ready);
  return done.get();
}

}  // namespace

TEST(ArchiveMount, AZipPastFourGibibytesHasItsSizeIsReadBelowAndFailsAtOnceBeyondWhileTheMountGoesOn) {
  constexpr off_t SIZE = off_t{5} << 30;
  constexpr off_t MARK_AT = 3000 * MIB;
  const std::string mark = "the bytes at 3000 MiB";
  const temp_dir dir;
  {
    const unique_fd sparse{open((dir / "z5").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
    ASSERT_EQ(pwrite(sparse.get(), mark.data(), mark.size(), MARK_AT), std::ssize(mark));
    ASSERT_EQ(ftruncate(sparse.get(), SIZE), 0);
  }
  // Zeros pack fast at the lowest level, and the archive is small.
  ASSERT_TRUE(shell_succeeds("cd " + dir.path() + " && zip -q -1 big.zip z5 && rm z5"));

  live_mount mount{dir / "big.zip"};
  struct stat status {};
  ASSERT_EQ(stat((mount / "z5").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, SIZE);
  const unique_fd file{open((mount / "z5").c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_TRUE(file);
  std::string bytes(mark.size(), '\0');
  EXPECT_EQ(pread(file.get(), bytes.data(), bytes.size(), MARK_AT), std::ssize(mark));
  EXPECT_EQ(bytes, mark);

  char block[4096];
  EXPECT_EQ(answers_at_once([&] { return pread(file.get(), block, sizeof block, 4100 * MIB); }), EFBIG);
  // The library's own place wraps to 0 where a read ends at 4 GiB; what is read below afterwards is still right.
  EXPECT_EQ(pread(file.get(), block, sizeof block, (off_t{4} << 30) - off_t{sizeof block}), std::ssize(block));
  ASSERT_EQ(posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED), 0);
  bytes.assign(mark.size(), '\0');
  EXPECT_EQ(pread(file.get(), bytes.data(), bytes.size(), MARK_AT), std::ssize(mark));
  EXPECT_EQ(bytes, mark);
  EXPECT_EQ(answers_at_once([&] { return stat(mount.path().c_str(), &status); }), 0);
  EXPECT_TRUE(mount.process().wait_for_output(
      "[z5] off=4299161600 refused: the archive library reads only the first 4294967296 bytes of this member"))
      << mount.process().output();
}
