// What a reader gets through a mount whose files change elsewhere: at its next open, what the file holds; and of a file
// that did not change, the pages that the kernel kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "support/expect.h"
#include "support/mount.h"
#include "support/standin.h"
#include "support/targets.h"
#include "support/zbsd_relay.h"

namespace {

struct FreshReads : target_test {};
struct ChangesASecondApart : target_test {};
INSTANTIATE_FOR_TARGETS(FreshReads, volume_ability::posix);
INSTANTIATE_FOR_TARGETS(ChangesASecondApart, volume_ability::upload);

std::pair<time_t, long> modified(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(errno_of(stat(path.c_str(), &status)), 0) << path;
  return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

/// A kernel that stamps changes with a coarse clock gives a second change of the same size within one tick the time of
/// the first, and then nothing can tell them apart. The tests here make their changes a tick apart, as people do; of
/// a volume that tells only whole seconds, a second apart.
void wait_for_the_next_tick(const std::string& changed, bool whole_seconds = false) {
  const std::string probe = changed + ".tick";
  EXPECT_TRUE(wait_until([&] {
    write_file(probe, "");
    return whole_seconds ? modified(probe).first > modified(changed).first : modified(probe) > modified(changed);
  }));
  EXPECT_EQ(errno_of(unlink(probe.c_str())), 0);
}

/// Writes `bytes` at `offset` of the file, in place.
void overwrite(const std::string& path, off_t offset, std::string_view bytes) {
  const unique_fd file{open(path.c_str(), O_WRONLY | O_CLOEXEC)};
  ASSERT_TRUE(file) << path << ": " << strerror(errno);
  ASSERT_EQ(pwrite(file.get(), bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size())) << path;
  ASSERT_EQ(errno_of(close(file.get())), 0);
}

void replace(const std::string& path, std::string_view bytes) {
  write_file(path + ".new", bytes);
  ASSERT_EQ(errno_of(rename((path + ".new").c_str(), path.c_str())), 0) << path;
}

TEST_P(FreshReads, AnOpenAfterAChangeInTheSourceOfTheSameSizeReadsTheNewBytes) {
  constexpr size_t SIZE = 1 << 20;
  const std::string original = random_bytes(SIZE, 1), other = random_bytes(SIZE, 2);
  std::string in_place = original;
  in_place.replace(0, 2, "BB").replace(SIZE / 2, 4096, other, 0, 4096);
  const struct {
    const char* name;
    void (*change)(const std::string& path, const std::string& now);
    const std::string& expected;
  } cases[] = {
      {"in place",
       [](const std::string& path, const std::string& now) {
         overwrite(path, 0, now.substr(0, 2));
         overwrite(path, SIZE / 2, now.substr(SIZE / 2, 4096));
       },
       in_place},
      {"rewritten", [](const std::string& path, const std::string& now) { write_file(path, now); }, other},
      {"replaced by a rename", [](const std::string& path, const std::string& now) { replace(path, now); }, other},
  };
  for (const auto& row : cases) write_file(backing / row.name, original);
  const live_mount mount{serve()};

  for (const auto& row : cases) {
    const std::string source = backing / row.name, seen = mount / row.name;
    ASSERT_EQ(read_file(seen), original) << row.name;
    ASSERT_EQ(read_file(seen), original) << row.name;
    wait_for_the_next_tick(source);
    row.change(source, row.expected);
    ASSERT_EQ(read_file(source).size(), SIZE);
    EXPECT_TRUE(read_file(seen) == row.expected) << row.name;
    EXPECT_TRUE(read_file(seen) == row.expected) << row.name;
  }
}

TEST_P(ChangesASecondApart, AChangeOfTheSameSizeInTheSourceIsReadAtTheNextOpen) {
  const std::string original = random_bytes(256 << 10, 1), changed = random_bytes(256 << 10, 2);
  write_file(backing / "file", original);
  const live_mount mount{serve(), ""};
  ASSERT_EQ(read_file(mount / "file"), original);
  ASSERT_EQ(read_file(mount / "file"), original);

  wait_for_the_next_tick(backing / "file", true);
  write_file(backing / "file", changed);
  EXPECT_TRUE(read_file(mount / "file") == changed);
  EXPECT_TRUE(read_file(mount / "file") == changed);
}

TEST_P(FreshReads, AWriteThroughOneNameOfAFileIsReadThroughTheOtherAtItsNextOpen) {
  const live_mount mount{serve()};
  const std::string a = mount / "a", b = mount / "b";
  std::string bytes = random_bytes(64 << 10);
  write_file(a, bytes);
  ASSERT_EQ(errno_of(link(a.c_str(), b.c_str())), 0);
  ASSERT_EQ(read_file(b), bytes);
  ASSERT_EQ(read_file(a), bytes);

  // Each name has pages of its own in the kernel, and each write goes through the other's.
  for (int round = 0; round < 4; ++round) {
    const std::string& writer = round % 2 == 0 ? a : b;
    const std::string& reader = round % 2 == 0 ? b : a;
    const std::string change(4096, static_cast<char>('A' + round));
    wait_for_the_next_tick(backing / "a");
    overwrite(writer, round * 10000, change);
    bytes.replace(round * 10000, change.size(), change);
    EXPECT_TRUE(read_file(reader) == bytes) << round;
    EXPECT_TRUE(read_file(writer) == bytes) << round;
  }
  EXPECT_TRUE(read_file(backing / "b") == bytes);
}

/// Through a relay that counts what the server is asked.
struct counted_server {
  temp_dir root;
  standin_server server{root.path()};
  zbsd_relay relay{server.port()};

  size_t reads() { return relay.count(wire::PREAD_KIND) + relay.count(wire::READ_KIND); }
};

TEST(RemotePageCache, ASecondReadOfAnUnchangedFileSendsNoReadToTheServer) {
  constexpr size_t SIZE = 4 << 20;
  counted_server counted;
  const std::string original = random_bytes(SIZE, 1), changed = random_bytes(SIZE, 2);
  write_file(counted.root / "file", original);
  const live_mount mount{counted.server.url(counted.relay.port())};

  ASSERT_TRUE(read_file(mount / "file") == original);
  counted.relay.reset_counts();
  EXPECT_TRUE(read_file(mount / "file") == original);
  EXPECT_TRUE(read_file(mount / "file") == original);
  EXPECT_EQ(counted.reads(), 0U);

  // Then once more from the server, what another client has changed.
  wait_for_the_next_tick(counted.root / "file");
  write_file(counted.root / "file", changed);
  EXPECT_TRUE(read_file(mount / "file") == changed);
  EXPECT_GT(counted.reads(), 0U);
  counted.relay.reset_counts();
  EXPECT_TRUE(read_file(mount / "file") == changed);
  EXPECT_EQ(counted.reads(), 0U);

  // What the mount itself wrote has a new time, so the next opens may read it again, and from then on it is kept.
  wait_for_the_next_tick(counted.root / "file");
  write_file(mount / "file", original);
  ASSERT_TRUE(read_file(counted.root / "file") == original);
  EXPECT_TRUE(read_file(mount / "file") == original);
  EXPECT_TRUE(read_file(mount / "file") == original);
  counted.relay.reset_counts();
  EXPECT_TRUE(read_file(mount / "file") == original);
  EXPECT_EQ(counted.reads(), 0U);
}

TEST(RemotePageCache, AFileThatTakesTheNameWhileItIsBeingOpenedIsReadAtTheNextOpen) {
  using namespace std::chrono_literals;
  const std::string old_bytes = random_bytes(64 << 10, 1), new_bytes = random_bytes(64 << 10, 2);
  const temp_dir root;
  write_file(root / "file", old_bytes);
  wait_for_the_next_tick(root / "file");
  write_file(root / "new", new_bytes);
  standin_server server{root.path()};
  // Long enough to see each request on its way, and to act before the server has it.
  zbsd_relay relay{server.port(), 100ms};
  const live_mount mount{server.url(relay.port())};

  relay.reset_counts();
  std::string first;
  std::thread reader{[&] { first = read_file(mount / "file"); }};
  const auto opens = [&] { return relay.count(wire::OPEN_KIND) + relay.count(wire::OPEN2_KIND); };
  EXPECT_TRUE(wait_until([&] { return opens() > 0; }));
  const size_t until_open = relay.count();
  // The server has opened the old file, and the next request waits in the relay.
  EXPECT_TRUE(wait_until([&] { return relay.count() > until_open; }));
  EXPECT_EQ(errno_of(rename((root / "new").c_str(), (root / "file").c_str())), 0);
  reader.join();

  EXPECT_TRUE(first == old_bytes);
  EXPECT_TRUE(read_file(mount / "file") == new_bytes);
}

}  // namespace
