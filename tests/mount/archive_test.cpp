// Archives on a real mount: a zip past 4 GiB, whose compressed member the archive library cannot read beyond that
// point; members that do not fit in memory; damaged data; names that cannot be served.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

/// Reads a member a page at a time; where the truth is given, each read that succeeds must bring the member's own
/// bytes. Answers the errno of the first that fails, or 0 when all of it came.
int read_checking(const std::string& path, std::optional<std::string_view> truth) {
  const unique_fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (!file) return errno;
  char page[4096];
  for (size_t at = 0;; at += sizeof page) {
    const ssize_t got = pread(file.get(), page, sizeof page, static_cast<off_t>(at));
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (truth) {
      EXPECT_TRUE(std::string_view(page, got) == truth->substr(at, got)) << path << " at " << at;
    }
  }
}

/// The errno of a read at the start of a member, past the pages that the kernel keeps.
int first_page_errno(const std::string& path) {
  const unique_fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  EXPECT_EQ(posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED), 0);
  char page[4096];
  return errno_of(pread(file.get(), page, sizeof page, 0));
}

std::string flipped(std::string bytes, size_t at) {
  bytes[at] ^= 0x10;
  return bytes;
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

TEST(ArchiveMount, A7zMemberThatDoesNotFitInMemoryIsRefusedWhileTheMountGoesOn) {
  const temp_dir dir;
  ASSERT_TRUE(shell_succeeds("cd " + dir.path() + " && truncate -s 256M z256 && echo small >small && " +
                             "7z a -mx1 big.7z z256 small >/dev/null && rm z256"));
  const std::string archive = dir / "big.7z";
  // A sanitized program has no room for its shadow memory under an address-space limit: there its allocator refuses
  // the large blocks instead.
  std::string sanitizer = "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=200";
  std::vector<char*> env{sanitizer.data()};
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  env.push_back(nullptr);
  live_mount mount{[&](const std::string& on) {
#if !defined(__SANITIZE_ADDRESS__)
    constexpr rlimit SMALL_DEVICE{.rlim_cur = 300 << 20, .rlim_max = 300 << 20};
    if (setrlimit(RLIMIT_AS, &SMALL_DEVICE) != 0) return 126;
#endif
    const char* const argv[] = {ZBUE_PROGRAM, "-q", "-u", archive.c_str(), "-m", on.c_str(), nullptr};
    execve(ZBUE_PROGRAM, const_cast<char* const*>(argv), env.data());
    return 127;
  }};

  const int refused = answers_at_once([&] {
    const unique_fd file{open((mount / "z256").c_str(), O_RDONLY | O_CLOEXEC)};
    char page[4096];
    return file ? pread(file.get(), page, sizeof page, 0) : -1;
  });
  EXPECT_TRUE(refused == ENOMEM || refused == EFBIG) << refused;
  EXPECT_TRUE(mount.process().wait_for_output("[z256] size=268435456 refused")) << mount.process().output();
  struct stat status {};
  EXPECT_EQ(stat((mount / "small").c_str(), &status), 0);
  EXPECT_EQ(read_file(mount / "small"), "small\n");
  EXPECT_TRUE(mount.process().running());
}

TEST(ArchiveMount, DamageBehindOtherBytesOrBeyondTheWindowNeverReadsAsSuccessOnceFound) {
  const temp_dir dir;
  std::string text;
  for (int line = 0; line < 50000; ++line) text += std::to_string(line) + '\n';
  std::string large;
  for (int64_t line = 0; large.size() < (3 << 20); ++line)
    large += "line " + std::to_string(line * 7919 % 100003) + '\n';
  write_file(dir / "stored", random_bytes(300000));
  write_file(dir / "text", text);
  write_file(dir / "large", large);
  ASSERT_TRUE(
      shell_succeeds("cd " + dir.path() + " && zip -q -0 g.zip stored && zip -q g.zip text && " +
                     "(head -c 1000 /dev/urandom; cat g.zip) >sfx.zip && zip -qA sfx.zip && zip -q l.zip large"));

  // One byte of each member's data changed, well inside it.
  std::string sfx = read_file(dir / "sfx.zip");
  for (const char* name : {"stored", "text"}) sfx = flipped(sfx, sfx.find(std::string{name} + "UT") + 20000);
  write_file(dir / "sfx.zip", sfx);
  const std::string l_zip = read_file(dir / "l.zip");
  write_file(dir / "l.zip", flipped(l_zip, l_zip.find("largeUT") + 5000));

  const std::string stored = read_file(dir / "stored");
  {
    live_mount mount{dir / "sfx.zip"};
    EXPECT_EQ(first_page_errno(mount / "text"), EIO);
    EXPECT_EQ(read_checking(mount / "stored", stored), EIO);
    EXPECT_EQ(read_checking(mount / "text", text), EIO);
    EXPECT_EQ(first_page_errno(mount / "stored"), EIO);
  }
  {
    // The bytes before the damage is found cannot all be checked.
    live_mount mount{dir / "sfx.zip", "rcache_size=0"};
    EXPECT_EQ(read_checking(mount / "text", std::nullopt), EIO);
    EXPECT_EQ(first_page_errno(mount / "text"), EIO);
  }
  {
    // The end first, as tail reads it; the kernel keeps that end through the read of the whole.
    live_mount tail_first{dir / "l.zip"};
    const unique_fd file{open((tail_first / "large").c_str(), O_RDONLY | O_CLOEXEC)};
    char page[4096];
    EXPECT_EQ(errno_of(pread(file.get(), page, sizeof page, std::ssize(large) - std::ssize(page))), EIO);
    EXPECT_EQ(read_checking(tail_first / "large", std::nullopt), EIO);
  }
  live_mount mount{dir / "l.zip"};
  EXPECT_EQ(read_checking(mount / "large", std::nullopt), EIO);
  EXPECT_EQ(first_page_errno(mount / "large"), EIO);
}

TEST(ArchiveMount, NamesThatCannotBeServedAreNotListedAndAnAbsentNameIsNotFound) {
  const temp_dir dir;
  const std::string zip = dir / "names.zip";
  ASSERT_TRUE(shell_succeeds("/usr/bin/python3 -c \"import zipfile\nwith zipfile.ZipFile('" + zip +
                             "', 'w') as z:\n  for name in ['plain', 'nulXname', '/abs']: z.writestr(name, name)\""));
  std::string bytes = read_file(zip);
  for (size_t at = bytes.find("nulXname"); at != std::string::npos; at = bytes.find("nulXname", at))
    bytes[at + 3] = '\0';
  write_file(zip, bytes);

  live_mount mount{zip};
  EXPECT_EQ(list_names(mount.path()), std::set<std::string>{"plain"});
  for (const char* name : {"nul", "abs", "a:b"}) {
    struct stat status {};
    EXPECT_EQ(errno_of(stat((mount / name).c_str(), &status)), ENOENT) << name;
  }
  EXPECT_TRUE(mount.process().wait_for_output("[/nul] left out of the listing")) << mount.process().output();
}
