// What a mount of every kind of volume must do, as far as that kind can, shown with the real program and real tools.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>

#include "support/expect.h"
#include "support/mount.h"
#include "support/targets.h"
#include "support/tmpfs.h"

namespace {

namespace fs = std::filesystem;

// Some tests ask GetParam().ability for more than their suite requires, because a volume that can
// do more also runs in the suites for less.
struct ReadableMount : target_test {};
struct UploadingMount : target_test {};
struct PosixMount : target_test {};
INSTANTIATE_FOR_TARGETS(ReadableMount, volume_ability::read);
INSTANTIATE_FOR_TARGETS(UploadingMount, volume_ability::upload);
INSTANTIATE_FOR_TARGETS(PosixMount, volume_ability::posix);

// A failed open is recorded but does not stop the test: the caller gets an empty owner, and its
// next call fails too. The mode counts only with O_CREAT.
unique_fd open_file(const std::string& path, int flags) {
  unique_fd file{open(path.c_str(), flags | O_CLOEXEC, 0644)};
  EXPECT_TRUE(file) << path << ": " << strerror(errno);
  return file;
}

// lstat describes a symbolic link itself, not its target. After a failure the status is all zeros.
struct stat status_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(errno_of(lstat(path.c_str(), &status)), 0) << path;
  return status;
}

// Makes a single read of at most 256 bytes from the descriptor's own offset, which it moves. The
// end of the file gives "", and an error gives its text, so that a comparison shows it.
std::string read_rest(const unique_fd& file) {
  char bytes[256];
  const ssize_t count = read(file.get(), bytes, sizeof bytes);
  return count >= 0 ? std::string(bytes, count) : strerror(errno);
}

/// Overwrites the start of the file, and answers whether that was stored.
bool write_mapped(const unique_fd& file, std::string_view bytes) {
  // A shared writable mapping needs a descriptor that is open for reading as well, hence O_RDWR in
  // the callers. It cannot lengthen a file, so an empty one has to be given its size with
  // ftruncate first.
  void* const mapped = mmap(nullptr, bytes.size(), PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (mapped == MAP_FAILED) return false;
  const scope_exit unmap{[&] { munmap(mapped, bytes.size()); }};
  bytes.copy(static_cast<char*>(mapped), bytes.size());
  // MS_SYNC waits until the pages are written back, so an error in storing them is known here. The
  // answer is worked out before `unmap` runs.
  return msync(mapped, bytes.size(), MS_SYNC) == 0;
}

/// Files and directories only, which every kind of volume can hold.
void make_plain_tree(const std::string& root) {
  // The odd 123 bytes keep the large file from ending on a block boundary. The mixed line ends and
  // the control byte in a/lines would reveal any conversion of text.
  fs::create_directories(root + "/a/b/c");
  fs::create_directories(root + "/odd dir?");
  write_file(root + "/empty", "");
  write_file(root + "/a/b/c/large", random_bytes((5 << 20) + 123));
  write_file(root + "/a/lines", "dos\r\nunix\n\x1a");
  for (const std::string& name : ODD_NAMES) write_file(root + "/odd dir?/" + name, name);
}

void make_posix_tree(const std::string& root) {
  make_plain_tree(root);
  // The order matters. chown clears the set-user-ID bit, so chmod 4751 follows it. Times are set
  // last, since creating an entry changes the time of its directory. touch -h dates the dangling
  // link itself, as it has no target. The chown to 12:34 needs root.
  ASSERT_TRUE(shell_succeeds("cd " + root + R"( &&
      echo x > 'back\slash' && echo x > script && chown 12:34 script && chmod 4751 script && chmod 400 empty &&
      ln script hard && ln -s a/lines link && ln -s /no/such/file dangling && ln -s a dir-link && mkfifo fifo &&
      truncate -s 1M sparse && chmod 1777 a/b &&
      touch -d @0 empty && touch -d @1000000000.123456789 a/lines a && touch -h -d @1234567890 dangling)"));
}

/// Everything that a faithful copy keeps.
std::string describe_tree(const std::string& root) {
  // The root is left out, as its own times differ between copies. Sizes and link counts are taken
  // of regular files alone, because those of directories depend on the file system. Sorting
  // removes the order in which a directory happens to list its entries.
  const run_result listing = run_shell("cd " + root + R"( &&
      find . -mindepth 1 -printf '%p %y %m %U:%G %T@ %l\n' | sort &&
      find . -type f -printf '%p %s %n\n' | sort && find . -type f -exec md5sum {} + | sort)");
  EXPECT_EQ(listing.status, 0) << listing.output;
  return listing.output;
}

TEST_P(ReadableMount, ShowsTheSameTreeAsItsSource) {
  make_plain_tree(backing.path());
  fs::create_directory(backing / "many");
  for (size_t i = 0; i < 1000; ++i) {
    // The number at the end keeps names apart when the odd names repeat, and it is also the
    // content, so a mix-up of two files shows in the diff.
    write_file(backing / ("many/" + ODD_NAMES[i % ODD_NAMES.size()] + ' ' + std::to_string(i)), std::to_string(i));
  }
  const live_mount mount{serve(), ""};
  EXPECT_TRUE(shell_succeeds("diff -r " + backing.path() + ' ' + mount.path()));
  EXPECT_TRUE(shell_succeeds("ls -lR " + mount.path() + " && df " + mount.path()));
  EXPECT_EQ(errno_of(access((mount / "none").c_str(), F_OK)), ENOENT);
}

TEST_P(ReadableMount, ListsThousandsOfEntriesAndReturnsToAPosition) {
  // So many names of about 40 characters do not fit into one reply of the kernel, so the listing
  // has to continue correctly over several.
  for (int i = 0; i < 3000; ++i) write_file(backing / ("an entry with a name of some length " + std::to_string(i)), "");
  const live_mount mount{serve(), ""};
  // Compared inside EXPECT_TRUE so that a failure does not print both sets of names.
  EXPECT_TRUE(list_names(mount.path()) == list_names(backing.path()));

  const pl_owner<DIR, closedir> dir{opendir(mount.path().c_str())};
  // Skips that many entries and returns the one after them, so name_after(1000) uses up 1001. The
  // position saved below therefore lies after 1 + 1001 = 1002 entries, and the seek comes back to
  // it from 2004, well inside the directory.
  const auto name_after = [&](int skipped) {
    while (skipped-- > 0) readdir(dir.get());
    const dirent* const entry = readdir(dir.get());
    return std::string{entry != nullptr ? entry->d_name : "(end)"};
  };
  const std::string first = name_after(0);
  name_after(1000);
  const long position = telldir(dir.get());
  const std::string at_position = name_after(0);
  name_after(1000);
  seekdir(dir.get(), position);
  EXPECT_EQ(name_after(0), at_position);
  rewinddir(dir.get());
  EXPECT_EQ(name_after(0), first);
}

TEST_P(ReadableMount, IsReadOnlyUnlessBothTheUserAndTheVolumeAgree) {
  write_file(backing / "file", "kept");
  // A volume that can only be read is asked for rw and must still refuse. One that could be
  // written is mounted without rw and must refuse as well.
  const live_mount mount{serve(), GetParam().ability == volume_ability::read ? "options=ro,rw" : ""};
  EXPECT_EQ(errno_of(open((mount / "file").c_str(), O_WRONLY | O_TRUNC)), EROFS);
  EXPECT_EQ(errno_of(mkdir((mount / "dir").c_str(), 0755)), EROFS);
  // The refused open carried O_TRUNC, so this shows that nothing was cut off before the refusal.
  EXPECT_EQ(read_file(mount / "file"), "kept");
}

TEST_P(UploadingMount, StoresWhatCpAndRedirectionsWrite) {
  const temp_dir source;
  make_plain_tree(source.path());
  const live_mount mount{serve()};

  EXPECT_TRUE(shell_succeeds("cp -r " + source.path() + ' ' + mount / "copy"));
  // Compared with the backing directory, not through the mount, so that data which the mount
  // merely remembers does not count as stored.
  EXPECT_TRUE(shell_succeeds("diff -r " + source.path() + ' ' + backing / "copy"));
  // The commands in braces share one open file, and /bin/echo is a process of its own that closes
  // its copy when it ends. That close must neither lose the 3 before it nor prevent the 5 after
  // it.
  EXPECT_TRUE(shell_succeeds("cd " + mount.path() + R"( &&
      echo a long first version > file && echo one > file && echo two >> file &&
      { echo 3; /bin/echo 4; echo 5; } >> file &&
      cp copy/a/b/c/large twin && cmp twin copy/a/b/c/large)"));
  EXPECT_EQ(read_file(backing / "file"), "one\ntwo\n3\n4\n5\n");
}

TEST_P(UploadingMount, AFullDiskFailsTheCloseSoThatMvKeepsItsSource) {
  const tmpfs_dir disk{"size=1m"};
  const temp_dir scratch;
  const served_volume served = GetParam().serve(disk.path(), scratch);
  const live_mount mount{served.url};
  // 3 << 19 is 1.5 MiB, more than the disk of 1 MiB can hold.
  const std::string bytes = random_bytes(3 << 19);

  unique_fd file = open_file(mount / "file", O_WRONLY | O_CREAT);
  // The write is expected to be accepted whole, so the close is the last chance to report the full
  // disk. release() gives the descriptor up, so that its owner does not close it again.
  ASSERT_EQ(write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const int eno = errno_of(close(file.release()));
  EXPECT_TRUE(GetParam().ability == volume_ability::posix ? eno == ENOSPC : eno != 0) << eno;

  write_file(scratch / "source", bytes);
  // Between file systems mv copies and then removes the source, but only if the copy reported no
  // error. A close that hid the failure would lose the data.
  EXPECT_FALSE(shell_succeeds("mv " + scratch / "source" + ' ' + mount / "moved"));
  EXPECT_TRUE(fs::exists(scratch / "source"));
}

TEST_P(PosixMount, CopyingToolsLeaveATreeEqualToItsSource) {
  const temp_dir source;
  make_posix_tree(source.path());
  const std::string expected = describe_tree(source.path());
  const live_mount mount{serve()};

  // Each command runs inside the source, with $to not yet existing. The posix format of tar and
  // the modify window of -1 for rsync keep and compare nanoseconds, which a/lines has. -H keeps
  // `script` and `hard` one file, so that their link count stays 2.
  const std::pair<const char*, const char*> tools[] = {
      {"cp", "cp -a . $to"},
      {"tar", "mkdir $to && tar --format=posix -c . | tar -C $to -xp"},
      {"rsync", "rsync -aH --modify-window=-1 . $to"},
  };
  for (const auto& [name, command] : tools) {
    EXPECT_TRUE(shell_succeeds("cd " + source.path() + " && to=" + mount / name + " && " + command));
    // The backing tree shows what was stored, the mounted one what is reported of it; either could
    // be wrong alone.
    EXPECT_EQ(describe_tree(backing / name), expected) << name;
    EXPECT_EQ(describe_tree(mount / name), expected) << name;
  }
  EXPECT_TRUE(shell_succeeds("rm -r " + mount / "*"));
  // Polled, so the backing directory may become empty a little after rm has returned.
  EXPECT_TRUE(wait_until([&] { return fs::is_empty(backing.path()); }));
}

TEST_P(PosixMount, HoldsAGitRepositoryAndLetsAnEditorReplaceAFile) {
  const temp_dir source;
  make_plain_tree(source.path());
  const live_mount mount{serve()};

  // The user's git configuration is kept out, and automatic maintenance is off so that nothing
  // works on the repository in the background. sed -i replaces a/lines by renaming a new file over
  // it. The checkout of HEAD~ undoes the second commit, which is why the tree must equal the
  // source again at the end.
  EXPECT_TRUE(shell_succeeds("export GIT_CONFIG_GLOBAL=/dev/null && cd " + mount.path() + " && cp -a " + source.path() +
                             R"( work && cd work &&
      commit() {
        git add -A && git -c user.name=T -c user.email=t@localhost -c maintenance.auto=false commit -qm "$1"
      } &&
      git init -q && commit first && sed -i s/unix/edited/ a/lines && ln -s empty link && rm -r a/b && commit second &&
      git gc -q && git fsck --strict && git checkout -q HEAD~ && test -z "`git status --porcelain`")"));
  EXPECT_TRUE(shell_succeeds("diff -r -x .git " + source.path() + ' ' + backing / "work"));
}

TEST_P(PosixMount, FailsAsANativeDirectoryDoes) {
  const temp_dir native;
  const live_mount mount{serve()};
  // Only the first line has to succeed; the commands after it run whatever the one before
  // answered, and most are meant to fail. Relative names keep the two roots out of the output. The
  // name of 300 digits exceeds the usual limit of 255. With umask 0 the new directory must get 777
  // and the file 666, with no other mask applied.
  const std::string script = R"( &&
      mkdir dir dir/sub && echo x > file && ln -s loop loop
      mkdir dir; rmdir dir; rmdir file; rm dir; mv -T dir/sub dir; mv -T file dir; ln file dir/sub; cat loop dir file/x
      touch none/x `printf %0300d 0`; truncate -s 1 dir; readlink -v file; test -x file || echo not executable
      umask 0; mkdir open; touch open/file; stat -c %a open open/file)";
  EXPECT_EQ(run_shell("cd " + mount.path() + script).output, run_shell("cd " + native.path() + script).output);
}

TEST_P(PosixMount, ABackslashIsPartOfAName) {
  const live_mount mount{serve()};
  fs::create_directory(mount / "dir");
  fs::create_directory(mount / "dir/..\\up");
  // If a backslash separated directories, this name would climb two levels out of its directory.
  // The listing of the backing root below, with nothing but "dir", shows that it did not.
  write_file(mount / "dir/..\\up/..\\..\\x", "inside");
  fs::rename(mount / "dir/..\\up/..\\..\\x", mount / "dir/..\\up/..\\..\\y");

  EXPECT_EQ(list_names(backing.path()), std::set<std::string>{"dir"});
  EXPECT_EQ(list_names(mount / "dir/..\\up"), std::set<std::string>{"..\\..\\y"});
  EXPECT_EQ(read_file(backing / "dir/..\\up/..\\..\\y"), "inside");
}

TEST_P(PosixMount, BufferedWritesShowInStatusAndGiveWayToATruncate) {
  const live_mount mount{serve()};
  const std::string bytes = random_bytes(100);
  unique_fd file = open_file(mount / "file", O_WRONLY | O_CREAT);

  ASSERT_EQ(write(file.get(), bytes.data(), 50), 50);
  // The file is neither closed nor synced yet, but its status must already count the 50 bytes.
  EXPECT_EQ(status_of(mount / "file").st_size, 50);
  ASSERT_EQ(write(file.get(), bytes.data() + 50, 50), 50);
  // The second 50 bytes may still be waiting. If they were stored after the truncation, the file
  // would grow to 100 bytes again instead of ending at 10.
  EXPECT_EQ(ftruncate(file.get(), 10), 0);
  EXPECT_EQ(close(file.release()), 0);
  EXPECT_EQ(read_file(backing / "file"), bytes.substr(0, 10));
}

TEST_P(PosixMount, AReaderAtTheEndSeesWhatIsAppended) {
  write_file(backing / "log", "first");
  const live_mount mount{serve()};
  const unique_fd reader = open_file(mount / "log", O_RDONLY), writer = open_file(mount / "log", O_WRONLY | O_APPEND);
  EXPECT_EQ(read_rest(reader), "first");
  EXPECT_EQ(read_rest(reader), "");

  // The reader stands at offset 5, where it has just met the end. The stream closes at the end of
  // this statement, so the file now has 21 bytes, and a remembered size of 5 would hide the new
  // ones. The write through the mount must then land at 21, where the reader waits.
  std::ofstream{backing / "log", std::ios::app} << "behind the mount";
  EXPECT_EQ(read_rest(reader), "behind the mount");
  ASSERT_EQ(write(writer.get(), "through it", 10), 10);
  EXPECT_EQ(read_rest(reader), "through it");
}

TEST_P(PosixMount, SetsOneTimeAloneNowOrThe1970One) {
  const live_mount mount{serve()};
  write_file(mount / "file", "");
  // Sets the times through the mount and reads them from the backing file. The calls build on each
  // other: a time that is omitted must still have the value from the call before.
  const auto times_after = [&](timespec atime, timespec mtime) {
    const timespec times[] = {atime, mtime};
    EXPECT_EQ(errno_of(utimensat(AT_FDCWD, (mount / "file").c_str(), times, 0)), 0);
    const struct stat status = status_of(backing / "file");
    return std::pair{status.st_atime, status.st_mtime};
  };
  using seconds = std::pair<time_t, time_t>;

  EXPECT_EQ(times_after({100, 0}, {200, 0}), seconds(100, 200));
  // The nanoseconds field carries the special requests. A plain {0, 0} is a real time, the start
  // of 1970, and must not be taken for "not given".
  EXPECT_EQ(times_after({0, UTIME_OMIT}, {0, 0}), seconds(100, 0));
  const auto [atime, mtime] = times_after({0, UTIME_NOW}, {0, UTIME_OMIT});
  EXPECT_NEAR(atime, time(nullptr), 60);
  EXPECT_EQ(mtime, 0);
}

TEST_P(PosixMount, KeepsExtendedAttributesAndTakesCapabilitiesAwayOnAWrite) {
  const live_mount mount{serve()};
  const std::string path = mount / "file";
  const unique_fd file = open_file(path, O_WRONLY | O_CREAT);
  char buf[32];

  EXPECT_EQ(errno_of(getxattr(path.c_str(), "user.a", buf, sizeof buf)), ENODATA);
  ASSERT_EQ(errno_of(setxattr(path.c_str(), "user.a", "value", 5, 0)), 0);
  // A size of 0 asks how long the value is. With room for 4 of its 5 bytes the call must fail
  // rather than cut it short. The list has 7 bytes: the six of "user.a" and its closing null.
  EXPECT_EQ(getxattr(path.c_str(), "user.a", nullptr, 0), 5);
  EXPECT_EQ(errno_of(getxattr(path.c_str(), "user.a", buf, 4)), ERANGE);
  EXPECT_EQ(listxattr(path.c_str(), buf, sizeof buf), 7);
  EXPECT_EQ(errno_of(removexattr(path.c_str(), "user.a")), 0);

  const std::string net_raw = from_hex("01000002 00200000 00000000 00000000 00000000");
  ASSERT_EQ(write(file.get(), "x", 1), 1);
  // The "x" may still be buffered here. Stored after the attribute, it would take the capability
  // away, as a write does on Linux; the check after fsync shows that the order was kept.
  ASSERT_EQ(errno_of(fsetxattr(file.get(), "security.capability", net_raw.data(), net_raw.size(), 0)), 0);
  ASSERT_EQ(fsync(file.get()), 0);
  EXPECT_EQ(getxattr((backing / "file").c_str(), "security.capability", nullptr, 0), 20);
  ASSERT_EQ(write(file.get(), "y", 1), 1);
  EXPECT_EQ(errno_of(getxattr(path.c_str(), "security.capability", nullptr, 0)), ENODATA);
}

TEST_P(PosixMount, AFileThatWasOpenedToAppendCanStillBeWrittenInPlace) {
  write_file(backing / "file", "0123456789");
  const live_mount mount{serve()};
  const unique_fd file = open_file(mount / "file", O_RDWR | O_APPEND);
  // On Linux even a write at a given offset goes to the end of a file opened with O_APPEND. The
  // mapped bytes must nevertheless replace the first six, giving "mapped6789".
  EXPECT_TRUE(write_mapped(file, "mapped"));

  std::ofstream{backing / "file", std::ios::app} << ", behind";
  ASSERT_EQ(write(file.get(), ", through", 9), 9);
  // Without the flag the offset of pwrite counts again, so the "M" replaces byte 0. Before this
  // the append had to find the true end at 18, after the 8 bytes added behind the mount.
  ASSERT_EQ(fcntl(file.get(), F_SETFL, 0), 0);
  ASSERT_EQ(pwrite(file.get(), "M", 1, 0), 1);
  EXPECT_EQ(read_file(backing / "file"), "Mapped6789, behind, through");
}

TEST_P(PosixMount, AHandleNeverChangesTheFileThatTookItsNameBehindTheMount) {
  const live_mount mount{serve()};
  const unique_fd file = open_file(mount / "log", O_RDWR | O_CREAT | O_APPEND);
  fs::rename(backing / "log", backing / "rotated");
  write_file(backing / "log", "another file");

  // The handle must reach the file it opened, now called "rotated". The length of 6 also gives the
  // mapping below something to write to, so its failure is a refusal to store and not an empty
  // file.
  EXPECT_EQ(errno_of(ftruncate(file.get(), 6)), 0);
  EXPECT_FALSE(write_mapped(file, "mapped"));
  EXPECT_EQ(fs::file_size(backing / "rotated"), 6U);
  EXPECT_EQ(read_file(backing / "log"), "another file");
}

TEST_P(PosixMount, AFailedRenameKeepsTheOpenFileThatItWasToReplace) {
  fs::create_directory(backing / "disk");
  // Being a file system of its own, it makes the renames from outside fail with EXDEV. It is
  // declared before the mount and so outlives it.
  const tmpfs_mount other_disk{backing / "disk"};
  for (const char* name : {"new", "disk/kept", "disk/removed"}) write_file(backing / name, name);
  const live_mount mount{serve()};
  {
    const unique_fd kept = open_file(mount / "disk/kept", O_RDONLY);
    const unique_fd removed = open_file(mount / "disk/removed", O_RDONLY);
    fs::remove(mount / "disk/removed");
    for (const char* to : {"disk/removed", "disk/kept"}) {
      EXPECT_EQ(errno_of(rename((mount / "new").c_str(), (mount / to).c_str())), EXDEV);
    }
    EXPECT_EQ(read_rest(kept), "disk/kept");
  }
  // The kernel reports a release after close has returned, so the listing has to wait. By then
  // nothing may be left of the removed file, under any name.
  mount.wait_for_releases();
  EXPECT_EQ(list_names(backing / "disk"), std::set<std::string>{"kept"});
  EXPECT_EQ(read_file(backing / "disk/kept"), "disk/kept");
}

TEST_P(PosixMount, ReachesOffsetsBeyond32BitsWithoutFillingTheHole) {
  // FAR is 4294967294, so "ab" fills the last two bytes below 4 GiB and "cdef" starts exactly at
  // 2^32. The truncation drops the "f". Six bytes before the end lies FAR - 1, the last byte of
  // the hole, hence the leading 00.
  constexpr off_t FAR = (off_t{1} << 32) - 2;
  const live_mount mount{serve()};
  const unique_fd writer = open_file(mount / "file", O_WRONLY | O_CREAT), reader = open_file(mount / "file", O_RDONLY);
  ASSERT_EQ(pwrite(writer.get(), "ab", 2, FAR), 2);
  ASSERT_EQ(pwrite(writer.get(), "cdef", 4, FAR + 2), 4);
  ASSERT_EQ(ftruncate(writer.get(), FAR + 5), 0);

  ASSERT_EQ(lseek(reader.get(), -6, SEEK_END), FAR - 1);
  EXPECT_EQ(to_hex(read_rest(reader)), "006162636465");
  // Blocks count 512 bytes, so this allows less than 500 KiB for a file of over 4 GiB.
  EXPECT_LT(status_of(backing / "file").st_blocks, 1000);
}

TEST_P(PosixMount, ServesMappedFilesAndRemovedOnesThatAreStillOpen) {
  const live_mount mount{serve()};
  const unique_fd file = open_file(mount / "file", O_RDWR | O_CREAT);
  ASSERT_EQ(ftruncate(file.get(), 6), 0);
  EXPECT_TRUE(write_mapped(file, "mapped"));
  EXPECT_EQ(read_file(backing / "file"), "mapped");

  EXPECT_EQ(unlink((mount / "file").c_str()), 0);
  EXPECT_EQ(pwrite(file.get(), " and gone", 9, 6), 9);
  // Neither the mapping nor pwrite moved the descriptor's offset, so this reads all 6 + 9 bytes
  // from the start, though the file no longer has a name.
  EXPECT_EQ(read_rest(file), "mapped and gone");
}

}  // namespace
