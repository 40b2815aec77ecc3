// Everything that works on a path: status, path operations, attributes, listings and whole files.
#include "libpal/os/path_ops.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>

#include <limits>
#include <map>
#include <set>

#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/dir.h"
#include "libpal/os/file_create.h"
#include "libpal/os/whole_file.h"
#include "libpal/os/xattr.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

using namespace std::string_literals;

namespace {

/// Works inside a small file system of its own.
class InScratchVolume : public testing::Test {
 protected:
  const tmpfs_dir dir{"size=256k"};
  const scoped_cwd inside{dir.path()};
};

using PathOps = InScratchVolume;
using Attributes = InScratchVolume;
using Listing = InScratchVolume;
using WholeFile = InScratchVolume;

using names = std::set<std::string>;

os_file_stat status_of(const char* path) {
  os_file_stat status{};
  EXPECT_EQ(os_lstat(path, &status), 0) << path;
  return status;
}

void shell(const std::string& command) {
  const run_result result = run_shell("set -e; " + command);
  ASSERT_EQ(result.status, 0) << result.output;
}

std::map<std::string, os_dirent> list(const char* path, uint32_t flags, const char* pattern = nullptr) {
  std::map<std::string, os_dirent> entries;
  const os_dir_ptr dir{os_dir_open(path, pattern, flags)};
  EXPECT_TRUE(dir) << path;
  while (const os_dirent* const entry = dir ? os_dir_read(dir.get()) : nullptr) entries[entry->name] = *entry;
  EXPECT_EQ(errno, 0);
  return entries;
}

names names_in(const char* path, const char* pattern) {
  names found;
  for (const auto& [name, entry] : list(path, 0, pattern)) found.insert(name);
  return found;
}

}  // namespace

TEST_F(PathOps, StatusComesBackAsTheSystemGaveIt) {
  shell("echo text > f; chown 12:34 f; ln f g; mkdir d; ln -s d link; mknod node c 300 70000");
  const auto fields = [](const struct stat& s) {
    return std::tuple(s.st_mode, s.st_uid, s.st_gid, s.st_size, s.st_nlink, s.st_dev, s.st_rdev, s.st_ino, s.st_blksize,
                      s.st_blocks, s.st_atim.tv_nsec, s.st_mtim.tv_sec, s.st_mtim.tv_nsec, s.st_ctim.tv_nsec);
  };
  for (const auto& [name, type] : std::map<std::string, uint32_t>{{"f", 2}, {"d", 1}, {"link", 0x102}, {"node", 2}}) {
    const os_file_stat status = status_of(name.c_str());
    struct stat native, converted;
    ASSERT_EQ(lstat(name.c_str(), &native), 0);
    os_file_stat_2_posix(&status, &converted);
    EXPECT_EQ(status.type, type) << name;
    EXPECT_EQ(fields(converted), fields(native)) << name;
  }
  EXPECT_TRUE(os_is_same_file("f", "g"));
  EXPECT_FALSE(os_is_same_file("f", "d"));

  os_statfs volume;
  struct statvfs converted;
  ASSERT_EQ(os_statvfs(".", &volume), 0);
  os_statfs_2_posix(&volume, &converted);
  EXPECT_EQ(converted.f_blocks * converted.f_frsize, 256U * 1024);
  EXPECT_EQ(converted.f_bavail, converted.f_blocks - 1);
}

TEST(FileStatus, AnUnknownModeIsAssumedAndALateTimeNeverWrapsAround) {
  constexpr int64_t YEAR_2128 = 5'000'000'000;
  for (const auto& [type, mode] : std::map<uint32_t, mode_t>{{0x801, 040775}, {0x802, 0100775}}) {
    const os_file_stat status{.type = type, .mtime = {YEAR_2128, 1}};
    struct stat converted;
    os_file_stat_2_posix(&status, &converted);
    EXPECT_EQ(converted.st_mode, mode);
    EXPECT_EQ(converted.st_mtime, std::min<int64_t>(YEAR_2128, std::numeric_limits<time_t>::max()));
  }
}

TEST_F(PathOps, TimesAreSetKeptOrMadeNowOnALinkOrItsTarget) {
  shell("touch -d @1000 f; ln -s f link; touch -h -d @2000 link");
  const os_file_times to_1970{.atime = OS_FILE_TIME_OMIT, .mtime = {0, 0}};
  EXPECT_EQ(os_lutimens("link", &to_1970), 0);
  EXPECT_EQ(std::pair(status_of("link").atime.sec, status_of("link").mtime.sec), std::pair(int64_t{2000}, int64_t{0}));
  EXPECT_EQ(status_of("f").mtime.sec, 1000);

  const os_file_times now_and_early{.atime = OS_FILE_TIME_NOW, .mtime = {-5, 7}};
  EXPECT_EQ(os_utimens("link", &now_and_early), 0);
  EXPECT_NEAR(status_of("f").atime.sec, time(nullptr), 60);
  EXPECT_EQ(status_of("f").mtime, now_and_early.mtime);
}

TEST_F(PathOps, RenameReplacesOnlyWhenTold) {
  shell("echo a > a; echo b > b; ln -s nowhere dangling");
  EXPECT_FAILS(os_rename("a", "b", false), -1, EEXIST);
  EXPECT_FAILS(os_rename("a", "dangling", false), -1, EEXIST);
  EXPECT_EQ(os_rename("a", "x\\y", false), 0);
  EXPECT_EQ(os_rename("x\\y", "b", true), 0);
  EXPECT_EQ(read_file("b"), "a\n");
}

TEST_F(PathOps, MakesDirectoryChains) {
  write_file("file", "");
  EXPECT_EQ(os_mkdirs("x//y\\z/"), 0);
  EXPECT_EQ(os_is_dir("x/y/z"), 1);
  EXPECT_EQ(os_mkdirs((dir / "x/y").c_str()), 0);
  EXPECT_FAILS(os_mkdir_new("x", 0755), -1, EEXIST);
  EXPECT_FAILS(os_mkdirs("file/z"), -1, EACCES);
  EXPECT_FAILS(os_mkdir("missing/z", 0755), -1, ENOENT);

  EXPECT_EQ(os_mkdir_parent("p/q/name"), 0);
  EXPECT_EQ(names_in("p/q", nullptr), (names{".", ".."}));
  EXPECT_EQ(os_mkdir_parent("name"), -1);
}

TEST_F(PathOps, ReadsLinks) {
  shell("mkdir d; ln -s 0123456789 near; ln -s ../t d/up; ln -s /abs d/abs");
  char text[PL_MAX_PATH];
  EXPECT_EQ(os_readlink("near", text, 4), 3);
  EXPECT_STREQ(text, "012");
  EXPECT_FAILS(os_readlink_full("near", text, 4), -1, ENAMETOOLONG);

  const std::pair<const char*, const char*> resolved[] = {
      {"near", "0123456789"}, {"d/up", "d/../t"}, {"d/abs", "/abs"}, {"d", "d"}};
  for (const auto& [path, expected] : resolved) {
    EXPECT_EQ(os_path_resolve_link(path, text, sizeof text), 0);
    EXPECT_STREQ(text, expected);
  }

  os_dirent entry{};
  ASSERT_EQ(os_dirent_stat("d\\up/", OS_DIRENT_LINK_RESOLVED, &entry), 0);
  EXPECT_EQ(entry.name + " "s + entry.link_target, "up d/../t");
  ASSERT_EQ(os_dirent_stat("d", OS_DIRENT_LINK_RAW, &entry), 0);
  EXPECT_STREQ(entry.link_target, "");
  EXPECT_STREQ(os_realpath("near", text), "");
}

TEST(OwnWorkingDirectory, ResolvesByTextAlone) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/a/b", "..", "/a/"},    {"/", "..", "/"}, {"/a/b/", ".", "/a/b"},     {"/a/b", "c", "/a/b/c"},
      {"/a/b", "/etc", "/etc"}, {"/", "c", "/c"}, {"/a", "C:\\d\\", "/C_/d"},
  };
  char out[PL_MAX_PATH];
  for (const auto& [cwd, path, expected] : cases) EXPECT_STREQ(realpath_mt(cwd, path, out, sizeof out), expected);
  EXPECT_FAILS(realpath_mt("/a", std::string(PL_MAX_PATH, 'b').c_str(), out, sizeof out), nullptr, ENAMETOOLONG);
}

TEST_F(PathOps, AnOwnWorkingDirectoryMovesOnlyOntoADirectory) {
  shell("mkdir d; touch d/f");
  char cwd[PL_MAX_PATH] = "/";
  EXPECT_EQ(os_chdir_mt(cwd, 0, (dir / "d").c_str()), 0);
  EXPECT_FAILS(os_chdir_mt(cwd, 0, "f"), -1, ENOTDIR);
  EXPECT_FAILS(os_chdir_mt(cwd, 0, "missing"), -1, ENOENT);
  EXPECT_EQ(cwd, dir / "d");
}

TEST_F(PathOps, CreatesEachKindFromItsDescription) {
  shell("touch target link; chmod 600 target");
  const std::tuple<const char*, uint32_t, uint32_t> cases[] = {
      {"a/dir", 0x1, S_IFDIR | 04750},
      {"b/file", 0x2, S_IFREG | 04750},
      {"foreign", 0x802, S_IFREG | 0640},
      {"link", 0x102, S_IFLNK | 0777},
  };
  os_file_create_info info{.link_target = "target", .mode = 04750, .alt_mode = 0640, .uid = 12, .gid = 34, .mtime = 99};
  for (const auto& [path, type, mode] : cases) {
    info.type = type;
    EXPECT_EQ(os_create_file_or_dir(path, &info), 0) << path;
    const os_file_stat status = status_of(path);
    EXPECT_EQ(std::tuple(status.mode, status.uid, status.gid, status.mtime.sec), std::tuple(mode, 12U, 34U, 99))
        << path;
  }
  EXPECT_EQ(std::pair(status_of("target").mode, status_of("target").uid), std::pair(S_IFREG | 0600U, 0U));

  info.type = 0x202;
  EXPECT_FAILS(os_create_file_or_dir("junction", &info), -1, verr_2_posix(VERR_UNSUPPORTED));
}

TEST_F(Attributes, AnswerLengthsAndErrorsAsTheSystemDoes) {
  shell("touch f; ln -s f link");
  char buf[32];
  EXPECT_FAILS(os_lsetxattr("f", "trusted.a", "value", 5, OS_XATTR_REPLACE), -1, ENODATA);
  EXPECT_EQ(os_lsetxattr("f", "trusted.a", "value", 5, OS_XATTR_CREATE), 0);
  EXPECT_FAILS(os_lsetxattr("f", "trusted.a", "other", 5, OS_XATTR_CREATE), -1, EEXIST);
  EXPECT_EQ(os_lgetxattr("f", "trusted.a", nullptr, 0), 5);
  EXPECT_FAILS(os_lgetxattr("f", "trusted.a", buf, 4), -1, ERANGE);
  EXPECT_FAILS(os_llistxattr("f", buf, 4), -1, ERANGE);
  EXPECT_FAILS(os_lgetxattr("link", "trusted.a", buf, sizeof buf), -1, ENODATA);
  EXPECT_EQ(os_setxattr_flag_2_pl(3), OS_XATTR_SET);
}

TEST_F(Attributes, AreListedAsText) {
  write_file("f", "");
  ASSERT_EQ(os_lsetxattr("f", "trusted.a", "value", 5, 0), 0);
  ASSERT_EQ(os_lsetxattr("f", "trusted.b", "", 0, 0), 0);
  const os_dir_ptr listing{os_dir_open(".", "f", OS_DIR_XATTRS)};
  const std::string text = os_dir_read(listing.get())->xattr_text;
  EXPECT_TRUE(contains(text, "trusted.a\tX\t5\n"));
  EXPECT_TRUE(contains(text, "trusted.b\tX\t0\n"));
  EXPECT_EQ(os_get_file_xattr_info("missing"), nullptr);

  const run_result printed = run_forked([] { return os_llistxattr2("f") | std::fflush(stdout); });
  EXPECT_TRUE(contains(printed.output, "trusted.a: value"));
}

TEST_F(Listing, MarksLinksMountPointsAndSparseFiles) {
  shell("mkdir dir mount; echo x > dense; truncate -s 1G sparse; ln -s dir to_dir; ln -s nowhere dangling");
  const tmpfs_mount inner{dir / "mount"};
  const std::tuple<const char*, uint32_t, const char*> cases[] = {
      {"dir", 0x1, ""},         {"dense", 0x2, ""},    {"sparse", 0x402, ""},
      {"to_dir", 0x101, "dir"}, {"mount", 0x101, "."}, {"dangling", 0x102, "nowhere"},
  };
  auto entries = list(".", OS_DIRENT_LINK_RAW);
  for (const auto& [name, type, target] : cases) {
    EXPECT_EQ(entries[name].stat.type, type) << name;
    EXPECT_STREQ(entries[name].link_target, target) << name;
    EXPECT_EQ(entries[name].stat.size, status_of(name).size) << name;
  }
  EXPECT_EQ(list(dir.path().c_str(), OS_DIRENT_LINK_RESOLVED)["to_dir"].link_target, dir / "dir");
  EXPECT_EQ(names_in("to_dir", nullptr), (names{".", ".."}));
}

TEST_F(Listing, AVerbatimOneKeepsBackslashesAndFollowsNoLink) {
  shell("mkdir 'a\\b'; ln -s / 'a\\b/root'");
  EXPECT_FAILS(os_dir_open_default("a\\b"), nullptr, ENOENT);
  for (const uint32_t flags : {OS_DIR_VERBATIM, OS_DIR_VERBATIM | OS_DIR_KINDS_ONLY}) {
    const os_file_stat link = list("a\\b", flags)["root"].stat;
    EXPECT_EQ(link.type, 0x102U);
    EXPECT_TRUE(S_ISLNK(link.mode));
    EXPECT_EQ(link.ino, status_of("a\\b/root").ino);
  }
}

TEST_F(Listing, PositionsCountSkippedEntriesAndSurviveARename) {
  shell("mkdir d; cd d; touch a.log b.txt c.LOG d.bin");
  EXPECT_EQ(names_in("d", "*.log|*.txt"), (names{"a.log", "b.txt"}));

  const os_dir_ptr listing{os_dir_open_match("d", "*.log|*.txt")};
  const std::string first = os_dir_read(listing.get())->name;
  const int64_t after_first = os_dir_tell(listing.get());
  const std::string second = os_dir_read(listing.get())->name;
  EXPECT_FAILS(os_dir_read(listing.get()), nullptr, 0);
  EXPECT_EQ(os_dir_tell(listing.get()), 6);

  ASSERT_EQ(os_rename2("d", "moved"), 0);
  ASSERT_EQ(os_dir_seek(listing.get(), after_first), 0);
  EXPECT_EQ(os_dir_read(listing.get())->name, second);
  EXPECT_EQ(os_dir_seek(listing.get(), 1000), 0);
  EXPECT_EQ(os_dir_tell(listing.get()), 1000);
  ASSERT_EQ(os_dir_seek(listing.get(), 0), 0);
  EXPECT_EQ(os_dir_read(listing.get())->name, first);
}

TEST_F(Listing, AFailureIsToldFromTheEnd) {
  const unique_fd no_directory{open("/dev/null", O_RDONLY)};
  const int next_fd = unique_fd{dup(0)}.get();
  const os_dir_ptr listing{os_dir_open_default(".")};
  ASSERT_EQ(dup2(no_directory.get(), next_fd), next_fd);

  EXPECT_FAILS(os_dir_read(listing.get()), nullptr, ENOTDIR);
  EXPECT_FAILS(os_dir_seek(listing.get(), 2), -1, ENOTDIR);
}

TEST_F(Listing, PruningRemovesOnlyTheOldestRegularFiles) {
  shell("mkdir 0.log; ln -s other 1.log; touch other 2.log 3.log 4.log 5.log 6.log");
  EXPECT_EQ(os_dir_prune(".", "*.log", 9), 0);
  EXPECT_EQ(os_dir_prune(".", "*.log", 2, (dir / "3.log").c_str()), 0);
  EXPECT_EQ(names_in(".", "[!.]*"), (names{"0.log", "1.log", "3.log", "5.log", "6.log", "other"}));
  EXPECT_EQ(os_dir_prune("missing", "*", 0), -1);
}

TEST_F(WholeFile, ReadsBackWhatWasWritten) {
  for (const size_t size : {1, 4096, 10000}) {
    const std::string bytes = random_bytes(size);
    ASSERT_EQ(os_file_write_bin("a/b/f", bytes.data(), size), 0);
    size_t length = 0;
    const os_text read{os_cat_bin("a/b/f", &length)};
    EXPECT_TRUE(std::string(read.get(), length) == bytes) << size;
  }
  write_file("text", "one\0two"s);
  EXPECT_STREQ(os_text{os_cat("text")}.get(), "one");

  ASSERT_EQ(os_file_write_text("text", ""), 0);
  EXPECT_EQ(os_cat("text"), nullptr);
  EXPECT_STREQ(os_text{os_cat_bin_str("text")}.get(), "");
}

TEST_F(WholeFile, ErrorsOfReadingAndClosingAreReported) {
  EXPECT_FAILS(os_cat_bin_str("."), nullptr, EISDIR);
  EXPECT_FAILS(os_file_copy("/proc/self/mem", "copy"), -1, EIO);
  EXPECT_FAILS(os_file_write_text("/dev/full", "held back until the close"), -1, ENOSPC);
  write_file("small", "x");
  EXPECT_FAILS(os_file_copy("small", "/dev/full"), -1, ENOSPC);
}

TEST_F(WholeFile, ACopyNeverEmptiesItsSourceOrADestinationThatItCannotFill) {
  const std::string bytes = random_bytes(10000);
  write_file("x.bin", bytes);
  EXPECT_EQ(os_file_copy("x.bin", "dir/"), 0);
  EXPECT_TRUE(read_file("dir/x.bin") == bytes);

  shell("ln x.bin hard; ln -s x.bin soft");
  for (const char* const same : {"x.bin", "./", "hard", "soft"}) EXPECT_FAILS(os_file_copy("x.bin", same), -1, EINVAL);
  EXPECT_FAILS(os_file_copy("dir", "x.bin"), -1, EISDIR);
  EXPECT_TRUE(read_file("x.bin") == bytes);
}

TEST_F(WholeFile, TouchCreatesOnlyWhatIsMissing) {
  shell("echo kept > old; touch -d @1000 old");
  EXPECT_EQ(os_file_touch("old"), 0);
  EXPECT_EQ(status_of("old").mtime.sec, 1000);
  EXPECT_FAILS(os_file_touch_verbatim("a/new"), -1, ENOENT);
  EXPECT_EQ(os_file_touch("a/new"), 0);
  EXPECT_EQ(read_file("a/new"), "");
  EXPECT_FAILS(os_file_touch("a"), -1, EACCES);

  EXPECT_EQ(os_file_touch_now("old"), 0);
  EXPECT_NEAR(status_of("old").mtime.sec, time(nullptr), 60);
  EXPECT_EQ(read_file("old"), "kept\n");
  EXPECT_FAILS(os_file_touch_now("missing"), -1, ENOENT);
}

TEST_F(WholeFile, SpaceChecksLeaveTheFileAsItWas) {
  char message[PL_MAX_PATH] = "";
  EXPECT_EQ(os_file_space_check("new", 256 * 1024, message), 0);
  EXPECT_EQ(os_file_space_check("not/yet/new", 3 << 19, message), 1);
  EXPECT_STREQ(message, "not/yet/ free=[256.0K]  need=[1.5M] not enough space");

  write_file("f", "abc");
  EXPECT_EQ(os_file_save_space_check("f", 1), 0);
  EXPECT_EQ(os_file_save_space_check("f", uint64_t{5} << 30), 0);
  EXPECT_EQ(os_file_save_space_check("f", UINT64_MAX), -1);
  EXPECT_EQ(read_file("f"), "abc");
}

TEST(SpaceCheck, AFileThatStaysGrownIsAFailure) {
  const unique_fd file{memfd_create("grows", MFD_ALLOW_SEALING)};
  ASSERT_EQ(fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK), 0);
  EXPECT_FAILS(os_file_save_space_check(("/proc/self/fd/" + std::to_string(file.get())).c_str(), 10), -1, EPERM);
}

TEST(ByteOrderMark, IsSkippedOnlyWhenItIsWhole) {
  FILE* const stream = std::tmpfile();
  const scope_exit close{[&] { std::fclose(stream); }};
  std::fputs("\xEF\xBB\x41", stream);
  std::rewind(stream);
  EXPECT_EQ(os_file_skip_bom(stream), 0);
  EXPECT_EQ(std::ftell(stream), 0);

  EXPECT_TRUE(os_file_write_bom(stream));
  std::rewind(stream);
  EXPECT_EQ(os_file_skip_bom(stream), 0);
  EXPECT_EQ(std::ftell(stream), 3);
}
