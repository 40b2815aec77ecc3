// File objects: opening, the back-ends, the control codes and the descriptor table.
#include "libpal/os/file.h"

#include <fcntl.h>
#include <sys/syscall.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

#include "libpal/os/fd_table.h"
#include "libpal/os/file_control.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/posix/fd_wait.h"
#include "libpal/os/stream_path.h"
#include "libpal/os/xattr.h"
#include "libpal/vfile/vfile.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scoped.h"
#include "support/std_streams.h"
#include "support/terminal_pair.h"
#include "support/tmpfs.h"

using namespace std::string_literals;

namespace {

// While true, the replacement futimens below fails with ENOSYS, so the library has to set file
// times by other means.
bool g_futimens_is_missing = false;

// The returned pointer owns the file object and closes it. Because c_str() exposes the whole
// buffer, a stream list with embedded NULs arrives complete, and the string's own terminator
// serves as its closing empty element.
os_file_ptr open_file(const std::string& path, os_file_flags flags) {
  return os_file_ptr{os_file_open(path.c_str(), flags)};
}

// The buffer starts as question marks, so bytes that a read counts but does not store show up. A
// failed read gives -1, which is clamped to 0: errors and end of file both come back as an empty
// string.
std::string read_some(os_file* file, size_t size) {
  std::string bytes(size, '?');
  bytes.resize(std::max<ssize_t>(os_file_read(file, bytes.data(), size), 0));
  return bytes;
}

os_file_info info_of(os_file* file) {
  os_file_info info;
  // Filling the record with junk first proves that the control code sets the fields itself; a
  // model left unset would read as a run of x, not as "".
  std::memset(&info, 'x', sizeof info);
  EXPECT_TRUE(os_file_ioctl(file, OS_FILE_GET_INFO, &info, sizeof info));
  return info;
}

os_file_stat status_of(os_file* file) {
  os_file_stat status{};
  EXPECT_TRUE(os_file_fstat(file, &status));
  return status;
}

// Builds the NUL-separated form used with OS_FILE_STREAM_PATH: "/", "S", "n" become "/\0S\0n\0".
// The separators are added as single characters, since a string literal would end at its first
// NUL.
std::string stream_list(const std::string& path, const std::string& kind, const std::string& name) {
  return path + '\0' + kind + '\0' + name + '\0';
}

}  // namespace

/// Stands in for the C library's routine, so that a test can play a system that lacks it.
extern "C" int futimens(int fd, const timespec times[2]) noexcept {
  // Calls the kernel directly, because calling futimens here would recurse. With a null path,
  // utimensat works on the descriptor itself.
  if (!g_futimens_is_missing) return static_cast<int>(syscall(SYS_utimensat, fd, nullptr, times, 0));
  errno = ENOSYS;
  return -1;
}

TEST(OpenFlags, HostFlagsHaveTheSamePortableValueOnEveryHost) {
  // These rows must convert in both directions without loss. For example, O_RDWR | O_APPEND is 0x2
  // plus 0x8, giving 0xa, and 0xa turns back into exactly the same host flags.
  const std::pair<int, pl_oflags> cases[] = {
      {O_RDONLY, 0},       {O_RDWR | O_APPEND, 0xa}, {O_WRONLY | O_CREAT | O_TRUNC, 0x15},
      {O_DIRECT, 0x20},    {O_EXCL, 0x40},           {O_NOFOLLOW, 0x80},
      {O_NONBLOCK, 0x100}, {O_SYNC, 0x200},          {O_DIRECTORY | O_CLOEXEC, 0x1800},
  };
  for (const auto& [host, portable] : cases) {
    EXPECT_EQ(os_oflag_2_pl(host), portable);
    EXPECT_EQ(pl_oflag_2_os(portable), host);
  }
  // This conversion loses information, so it stands outside the round trip: O_DSYNC is widened to
  // the sync bit 0x200, O_NOCTTY has no portable bit, and the access value O_ACCMODE, which is no
  // valid mode, adds nothing.
  EXPECT_EQ(os_oflag_2_pl(O_DSYNC | O_NOCTTY | O_ACCMODE), 0x200U);
}

TEST(OpenFlags, EveryDialectBecomesLibraryFlags) {
  const output_capture log;
  // Each pl_oflag2pf row carries 0x80 whatever else is asked. Access 2 with create gives 0x80 +
  // 0x4 + 0x8 = 0x8c, while access 3 adds no access bit at all. In the string dialect, case does
  // not matter, and comma, dash and dot all separate words.
  const std::pair<os_file_flags, os_file_flags> cases[] = {
      {pl_oflag2pf(0), 0x81},
      {pl_oflag2pf(3), 0x80},
      {pl_oflag2pf(0x2 | 0x4), 0x8c},
      {pl_oflag2pf(0x1 | 0x8 | 0x10 | 0x20 | 0x40 | 0x200), 0x8f2},
      {os_cflag2pf(0xc0000000, 2), 0x2c},
      {os_cflag2pf(0x40000000, 3), 0x2},
      {os_cflag2pf(0x20000000, 4), 0x9},
      {os_cflag2pf(0, 5), 0x20},
      {os_sflag2pf("RW,direct"), 0x44},
      {os_sflag2pf("rw-readonly-sync,vss"), 0x10801},
      {os_sflag2pf("rw.foo"), 0x4},
  };
  for (const auto& [converted, expected] : cases) EXPECT_EQ(converted, expected);
  // An unknown word costs only a warning: "rw.foo" still yields the 0x4 of "rw".
  EXPECT_TRUE(contains(log.text(), "flags=[foo] not support"));

  // The first access bit decides, as it does for a local file.
  constexpr pl_oflags LOCAL = PL_O_LARGEFILE | PL_O_NONBLOCK | PL_O_CLOEXEC;
  // Read is looked at before write, and write before read-write, so READ | WRITE opens read-only
  // and WRITE | READ_WRITE opens write-only. The three LOCAL bits are added even for flags of 0,
  // and the shadow copy flag leaves no trace in the result.
  const std::pair<os_file_flags, pl_oflags> local[] = {
      {0, LOCAL},
      {OS_FILE_WRITE | OS_FILE_READ_WRITE | OS_FILE_CREATE, LOCAL | PL_O_WRONLY | PL_O_CREAT},
      {OS_FILE_READ_WRITE | OS_FILE_APPEND | OS_FILE_TRUNCATE | OS_FILE_SYNC, LOCAL | PL_O_RDWR | 0x218},
      {OS_FILE_READ | OS_FILE_WRITE | OS_FILE_DIRECT | OS_FILE_SHADOW_COPY, LOCAL | PL_O_DIRECT},
  };
  for (const auto& [flags, portable] : local) EXPECT_EQ(os_pflag_2_local(flags), portable) << flags;
}

TEST(FileOpen, NormalisesThePathAndMakesParentsOnlyToCreate) {
  const temp_dir dir;
  // The slash operator binds before the plus, so the prefix goes in front of the finished path.
  // The prefix, the backslash and the doubled slash must all be resolved to reach a/b/c.txt.
  const std::string path = "file://" + dir / "a\\b//c.txt";
  // A failed open without the create flag must not leave parent directories behind, which the next
  // check confirms for "a".
  EXPECT_FAILS(open_file(path, OS_FILE_WRITE), nullptr, ENOENT);
  EXPECT_EQ(os_is_dir((dir / "a").c_str()), -1);

  os_file_ptr file = open_file(path, OS_FILE_WRITE | OS_FILE_CREATE);
  ASSERT_TRUE(file);
  // The object keeps the name as the caller spelled it, not the normalised one that was opened.
  EXPECT_EQ(os_file_get_path(file.get()), path);
  EXPECT_EQ(fcntl(os_file_fd(file.get()), F_GETFD), FD_CLOEXEC);
  EXPECT_EQ(os_file_exist((dir / "a/b/c.txt").c_str()), 1);

  // Removal is only noted here and happens at close. Releasing the pointer into os_file_close lets
  // the test see the result of closing, which the smart pointer's destructor would drop.
  os_file_set_remove_on_close(file.get(), true);
  EXPECT_TRUE(os_file_close(file.release()));
  EXPECT_EQ(os_file_exist((dir / "a/b/c.txt").c_str()), -1);
  EXPECT_FAILS(open_file(std::string(PL_MAX_PATH, 'a'), OS_FILE_READ), nullptr, ENAMETOOLONG);
}

TEST(FileOpen, AVerbatimNameIsNeverInterpreted) {
  const temp_dir dir;
  // On a POSIX system a backslash is an ordinary character, so "..\\a\\b" is one file name inside
  // dir. Normalising it would lead out of the directory.
  const std::string path = dir / "..\\a\\b";
  os_file_ptr file{os_file_open_posix_verbatim(path.c_str(), PL_O_WRONLY | PL_O_CREAT, 0600)};
  ASSERT_TRUE(file);
  EXPECT_EQ(status_of(file.get()).mode, S_IFREG | 0600U);
  // The exclusive create fails only if both verbatim calls arrive at the very same name.
  EXPECT_FAILS(os_file_open_ex_verbatim(path.c_str(), OS_ACCESS_WRITE, OS_CREATE_NEW), nullptr, EEXIST);
  os_file_set_remove_on_close(file.get(), true);
  file.reset();
  EXPECT_EQ(os_file_exist(path.c_str()), -1);

  // Unlike os_file_open, the verbatim call does not make the missing parent "x", even with the
  // create flag.
  EXPECT_FAILS(os_file_open_verbatim((dir / "x/y").c_str(), OS_FILE_WRITE | OS_FILE_CREATE), nullptr, ENOENT);
  // A verbatim device path skips the built-in devices and is opened as a local file; the plain
  // open of the same device reports "null".
  EXPECT_STREQ(
      os_file_ptr { os_file_open_verbatim("/dev/null", OS_FILE_READ) } -> ops->name, "file");
}

TEST(FileOpen, ANameInAnOpenDirectoryFollowsALinkOnlyWhenAskedAndIsNeverRemovedByItsName) {
  const temp_dir dir;
  write_file(dir / "file", "x");
  symlink("file", (dir / "link").c_str());
  // An O_PATH descriptor cannot be read from, but it is enough as the base for opening names.
  const unique_fd at{open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};

  EXPECT_FAILS(os_file_open_posix_at(at.get(), "link", PL_O_RDONLY | PL_O_NOFOLLOW, 0), nullptr, ELOOP);
  EXPECT_FAILS(os_file_open_posix_at(at.get(), "file", PL_O_WRONLY | PL_O_CREAT | PL_O_EXCL, 0644), nullptr, EEXIST);
  os_file_ptr file{os_file_open_posix_at(at.get(), "link", PL_O_RDONLY, 0)};
  ASSERT_TRUE(file);
  // A size of 1 is that of "x", the content of the file. The link's own length would be 4, that of
  // its target text "file".
  EXPECT_EQ(status_of(file.get()).size, 1);
  // Its name means nothing without the directory, and would name another file in the working one.
  EXPECT_FAILS(os_file_set_remove_on_close(file.get(), true), false, EINVAL);
}

TEST(FileOpen, FlagsDecideWhatHappensToAFileThatIsThere) {
  const temp_dir dir;
  const std::string path = dir / "f";
  // The single X lands at offset 0, at the end, or in an emptied file. In the last row read wins
  // over write, so the file is opened read-only, the write fails and "abc" stays.
  const std::pair<os_file_flags, const char*> cases[] = {
      {OS_FILE_WRITE, "Xbc"},
      {OS_FILE_READ_WRITE | OS_FILE_APPEND, "abcX"},
      {OS_FILE_WRITE | OS_FILE_TRUNCATE, "X"},
      {OS_FILE_READ | OS_FILE_WRITE, "abc"},
  };
  for (const auto& [flags, after] : cases) {
    write_file(path, "abc");
    // The temporary object is closed at the end of this statement, before the content is read
    // back.
    os_file_write(open_file(path, flags).get(), "X", 1);
    EXPECT_EQ(read_file(path), after) << flags;
  }
  EXPECT_FAILS(os_file_open_ex(path.c_str(), OS_ACCESS_WRITE, 0, nullptr, OS_CREATE_NEW, 0), nullptr, EEXIST);
  EXPECT_TRUE(os_file_ptr{os_file_open_ex(path.c_str(), OS_ACCESS_WRITE, 0, nullptr, OS_CREATE_ALWAYS, 0)});
  EXPECT_EQ(read_file(path), "");
}

TEST(FileOpen, ProbersAndDeviceNamesChooseTheBackend) {
  // The init callback returns the flags it received as the handle, so the test can see what
  // reached the back-end. Both tables are static because the prober's lambda captures nothing and
  // is used as a plain function pointer.
  static const os_file_ops own{
      .name = "own",
      .init = [](const char*, os_file_flags flags) -> os_handle { return flags; },
      .exit = [](os_handle) { return true; },
  };
  // Matching "/dev/zero" when "/dev//zero" was opened shows that probers are given the normalised
  // path.
  static const os_file_prober prober{"own", [](const char* path) { return path == "/dev/zero"s ? &own : nullptr; }};
  // Probers are registered at start-up, so a library that is started again has all four places free.
  for (int start = 0; start < 2; ++start) {
    const library_up library;
    for (int place = 0; place < 4; ++place) EXPECT_EQ(os_file_prober_add(&prober), 0);
    EXPECT_EQ(os_file_prober_add(&prober), -1);
    // Probers are asked before the built-in devices, otherwise the "zero" device would answer. The
    // handle 0x84 is the converted read-write flag 0x4 plus the 0x80 common to the POSIX dialect.
    EXPECT_EQ(
        os_file_ptr { os_file_open_posix("/dev//zero", PL_O_RDWR, 0) } -> handle, 0x84U);
  }
  // With the library shut down the probers are gone, and the same path reaches the built-in device
  // again.
  EXPECT_STREQ(open_file("/dev/zero", OS_FILE_READ)->ops->name, "zero");
  EXPECT_STREQ(open_file("/DEV/stdin", OS_FILE_READ)->ops->name, "stdin");
  EXPECT_STREQ(open_file("\\dev\\null", OS_FILE_WRITE)->ops->name, "null");
  // The "/DEV/" part is matched without regard to case, but the device name after it is not. An
  // unmatched name falls through to the file system, where it does not exist.
  EXPECT_FAILS(open_file("/dev/STDIN", OS_FILE_READ), nullptr, ENOENT);
}

TEST(LocalFile, PositionalTransfersReachPastFourGibibytesAndKeepTheOffset) {
  const tmpfs_dir dir;
  const os_file_ptr file = open_file(dir / "f", OS_FILE_READ_WRITE | OS_FILE_CREATE);
  // Five gibibytes do not fit in 32 bits: an offset cut to that width would land at one gibibyte.
  // The file stays sparse, so little memory is used.
  constexpr int64_t FAR = int64_t{5} << 30;
  char first[] = "ab";
  char second[] = "cd";
  const iovec pieces[] = {{first, 2}, {second, 2}};
  EXPECT_EQ(os_file_writv(file.get(), pieces, 2), 4);
  EXPECT_EQ(os_file_pwritv(file.get(), pieces, 2, FAR), 4);
  EXPECT_EQ(os_file_pwrit(file.get(), "X", 1, FAR + 4), 1);

  // "abcd" lies at FAR and X at FAR + 4, so four bytes from FAR + 1 are "bcdX", split as "bc" and
  // "dX". The pieces point into the two arrays, which keep their terminators.
  EXPECT_EQ(os_file_preadv(file.get(), pieces, 2, FAR + 1), 4);
  EXPECT_EQ(std::string{first} + second, "bcdX");
  EXPECT_EQ(os_file_size(file.get()), FAR + 5);
  // Only the plain writev moved the offset, by its 4 bytes; the positional calls must leave it
  // alone.
  EXPECT_EQ(os_file_offset(file.get()), 4);

  EXPECT_TRUE(os_file_ftruncate(file.get(), FAR + 2));
  // The file now ends at FAR + 2, so two bytes before the end is FAR, and reading 9 bytes finds
  // just "ab".
  EXPECT_EQ(os_file_seek(file.get(), -2, SEEK_END), FAR);
  EXPECT_EQ(read_some(file.get(), 9), "ab");
}

TEST(LocalFile, WhatTellsNoSizeIsMeasuredInWholeSteps) {
  // Files under /proc report a size of 0, so the length has to be probed. Only whole steps of 4096
  // count: 10 gives 0, 5000 gives 4096, 10000 gives 8192 and 30000 gives 28672. The few bytes of
  // the command before the padding do not reach another step.
  for (const size_t padding : {10, 5000, 10000, 30000}) {
    // The child stops itself after printing, so it stays alive and its command line stays
    // readable. Waiting for "up" ensures that the shell has already replaced the forked process.
    child_process child{{"sh", "-c", "echo up; kill -STOP $$", std::string(padding, 'x')}};
    ASSERT_TRUE(child.wait_for_output("up"));
    const os_file_ptr file = open_file("/proc/" + std::to_string(child.pid()) + "/cmdline", OS_FILE_READ);
    EXPECT_EQ(os_file_size(file.get()), static_cast<int64_t>(padding / 4096 * 4096));
    EXPECT_EQ(os_file_offset(file.get()), 0);
  }
  // This device never reaches an end, so probing for one could not terminate; it must simply count
  // as empty.
  EXPECT_EQ(os_file_size(os_file_ptr{os_file_open_verbatim("/dev/zero", OS_FILE_READ)}.get()), 0);
}

TEST(LocalFile, AskingAFifoOrATerminalForItsSizeTakesNothingOutOfIt) {
  const temp_dir dir;
  ASSERT_EQ(os_mkfifo((dir / "fifo").c_str(), 0600), 0);
  const terminal_pair line;
  // The FIFO is fed through the object itself; the terminal, a line at a time, from its far end.
  const std::tuple<std::string, int, std::string> streams[] = {
      {dir / "fifo", -1, random_bytes(20000)},
      {line.path(), line.master(), "a line\n"},
  };
  for (const auto& [path, far_end, bytes] : streams) {
    // Read-write matters for the FIFO: on Linux such an open does not wait for a peer, and the
    // same descriptor can then act as the writer.
    const os_file_ptr stream = open_file(path, OS_FILE_READ_WRITE);
    ASSERT_TRUE(stream) << path;
    const int writer = far_end >= 0 ? far_end : os_file_fd(stream.get());
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), std::ssize(bytes));
    // Bytes written to the master side may take a moment to reach the terminal, so the test waits
    // until they are readable before asking for the size.
    ASSERT_EQ(os_fd_wait(os_file_fd(stream.get()), POLLIN, os_deadline{TEST_DEADLINE_MS}), 1);

    EXPECT_EQ(os_file_size(stream.get()), 0) << path;
    const os_file_info info = info_of(stream.get());
    EXPECT_EQ(std::pair(info.size, info.block_size), std::pair(uint64_t{0}, 512U)) << path;
    // Asking for 30000 bytes, more than was sent, shows both lost and surplus bytes.
    EXPECT_TRUE(read_some(stream.get(), 30000) == bytes) << path;
  }
}

TEST(LocalFile, ADeviceWithoutAPositionIsNeverReadToBeMeasured) {
  // The kernel's log cannot seek, yet hands each reader its next record, to a positional read too.
  const auto next_number = [](os_file* log) {
    unsigned long long number = 0;
    // A record starts with its priority and then its sequence number, separated by commas.
    // ULLONG_MAX marks a read or parse that failed.
    return std::sscanf(read_some(log, 8192).c_str(), "%*u,%llu,", &number) == 1 ? number : ULLONG_MAX;
  };
  const os_file_ptr probed = open_file("/dev/kmsg", OS_FILE_READ);
  const os_file_ptr beside = open_file("/dev/kmsg", OS_FILE_READ);
  ASSERT_TRUE(probed && beside);

  EXPECT_EQ(os_file_size(probed.get()), 0);
  EXPECT_EQ(info_of(probed.get()).block_size, 512U);
  const unsigned long long first = next_number(probed.get());
  EXPECT_NE(first, ULLONG_MAX);
  // Each descriptor has its own place in the log. Had measuring consumed a record, the probed
  // reader would be ahead of the other one. Equality is not demanded, since old records may be
  // overwritten between the two reads.
  EXPECT_LE(first, next_number(beside.get()));
}

TEST(LocalFile, ATerminalNeverBecomesTheControllingOneOfADaemon) {
  const terminal_pair line;
  const std::string name = line.path();
  const char* const path = name.c_str();
  // Every way of opening by path needs its own entry, because each could forget O_NOCTTY
  // independently of the others.
  const std::function<os_file*()> opens[] = {
      [&] { return os_file_open(path, OS_FILE_READ_WRITE); },
      [&] { return os_file_open_ex(path, OS_ACCESS_READ | OS_ACCESS_WRITE, 0, nullptr, OS_OPEN_EXISTING, 0); },
      [&] { return os_file_open_posix(path, PL_O_RDWR, 0); },
      [&] { return os_file_open_verbatim(path, OS_FILE_READ_WRITE); },
      [&] { return os_file_open_posix_verbatim(path, PL_O_RDWR, 0); },
  };
  for (const auto& open_line : opens) {
    const run_result result = run_forked([&] {
      // On Linux a session leader without a controlling terminal acquires one by opening a
      // terminal without O_NOCTTY. setsid creates that state, and the fork keeps it away from the
      // test process.
      if (setsid() < 0) return 2;
      const os_file_ptr file{open_line()};
      if (!file) return 3;
      // Opening /dev/tty fails with ENXIO exactly when there is no controlling terminal. Status 1
      // means that one was acquired or another error came up, 2 and 3 that the setup failed.
      return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC) < 0 && errno == ENXIO ? 0 : 1;
    });
    EXPECT_EQ(result.status, 0) << &open_line - opens;
  }
}

TEST(BuiltinDevices, GiveAndSwallowBytes) {
  const os_file_ptr null = open_file("/dev/null", OS_FILE_WRITE);
  EXPECT_EQ(os_file_pwrit(null.get(), "abc", 3, 99), 3);
  EXPECT_EQ(read_some(open_file("/dev/zero", OS_FILE_READ).get(), 16), std::string(16, '\0'));
  // Question marks are what read_some starts with, so this fails if the device claims bytes that
  // it did not deliver.
  EXPECT_NE(read_some(open_file("/dev/random", OS_FILE_READ).get(), 16), std::string(16, '?'));

  const os_file_info info = info_of(null.get());
  EXPECT_EQ(std::tuple(info.type, info.size, info.block_size, std::string{info.model}), std::tuple(3U, 0U, 512U, ""));

  const output_capture log;
  char byte = 0;
  // The null device has no read operation. The call logs a failed assertion and returns -1 instead
  // of ending the process.
  EXPECT_EQ(os_file_read(null.get(), &byte, 1), -1);
  EXPECT_TRUE(contains(log.text(), "expr[ctx->ops->read]: assert failed"));
}

TEST(BuiltinDevices, RemoveOnCloseLeavesTheRealDeviceAlone) {
  // The mount hides the real /dev, so a mistaken removal would hit only the ordinary file placed
  // there.
  const tmpfs_mount devices{"/dev"};
  write_file("/dev/null", "stand-in");
  os_file_set_remove_on_close(open_file("/dev/null", OS_FILE_WRITE).get(), true);
  EXPECT_EQ(read_file("/dev/null"), "stand-in");
}

TEST(BuiltinDevices, AStandardStreamIsRedirectedUntilTheReset) {
  // Static, because the callback below must convert to a plain function pointer and therefore
  // cannot capture.
  static std::string taken;
  pl_std_init();
  const output_capture errors;
  // Only the standard stream objects can be redirected; any other file is refused.
  EXPECT_FALSE(os_file_set_std_fd_proc(open_file("/dev/null", OS_FILE_WRITE).get(), 7, nullptr, nullptr));

  // The number 7 is handed back to the callback as its handle, which is why the captured text
  // begins with it.
  EXPECT_TRUE(os_file_set_std_fd_proc(g_os_stderr, 7, nullptr, [](os_handle file, const void* data, size_t size) {
    taken = std::to_string(file) + std::string{static_cast<const char*>(data), size};
    return static_cast<ssize_t>(size);
  }));
  os_file_write(g_os_stderr, "[diverted]", 10);
  os_file_reset_std_fd_proc();
  os_file_write(g_os_stderr, "[direct]", 8);

  EXPECT_EQ(taken, "7[diverted]");
  // Only the end is compared, which leaves room for messages logged to the same stream before it.
  EXPECT_TRUE(errors.text().ends_with("[direct]"));
  EXPECT_FALSE(contains(errors.text(), "[diverted]"));
}

TEST(AttributeFile, ReadsInPiecesAndEveryWriteReplacesTheValue) {
  const tmpfs_dir dir;
  // Attributes in the trusted namespace need a privileged process and a file system that supports
  // them, here tmpfs.
  const std::string list = stream_list(dir.path(), "X", "trusted.note");
  EXPECT_FAILS(open_file(list, OS_FILE_READ | OS_FILE_STREAM_PATH), nullptr, ENODATA);

  const os_file_ptr writer = open_file(list, OS_FILE_WRITE | OS_FILE_STREAM_PATH);
  EXPECT_EQ(os_file_write(writer.get(), "a longer one", 12), 12);
  // The shorter value replaces the longer one completely; a write that went on at an offset, or
  // overwrote in place, would leave parts of "a longer one".
  EXPECT_EQ(os_file_write(writer.get(), "hello", 5), 5);

  const os_file_ptr reader = open_file(list, OS_FILE_READ | OS_FILE_STREAM_PATH);
  EXPECT_EQ(read_some(reader.get(), 3), "hel");
  EXPECT_EQ(info_of(reader.get()).offset, 3U);
  EXPECT_EQ(read_some(reader.get(), 3), "lo");
  char byte = 0;
  // An offset of 2^32 cut to 32 bits would be 0 and return the "h". Past the end the result is 0,
  // and a negative offset is an error.
  EXPECT_EQ(os_file_pread(reader.get(), &byte, 1, int64_t{1} << 32), 0);
  EXPECT_EQ(os_file_pread(reader.get(), &byte, 1, -1), -1);
}

TEST(AttributeFile, RemoveOnCloseRemovesTheAttributeAndNotItsFile) {
  const tmpfs_dir dir;
  write_file(dir / "f", "kept");
  const std::string list = stream_list(dir / "f", "X", "trusted.note");
  ASSERT_EQ(os_stream_create(list.c_str()), 0);

  os_file_set_remove_on_close(open_file(list, OS_FILE_READ | OS_FILE_STREAM_PATH).get(), true);
  EXPECT_FAILS(os_lgetxattr((dir / "f").c_str(), "trusted.note", nullptr, 0), -1, ENODATA);
  EXPECT_EQ(read_file(dir / "f"), "kept");
}

TEST(AttributeFile, OtherListsAreRefusedOrOpenAsPlainPaths) {
  const int unsupported = verr_2_posix(VERR_UNSUPPORTED);
  // Attribute lists use the kind "X"; "S" is refused on opening and "A" on removal, both with the
  // same error.
  EXPECT_FAILS(open_file(stream_list("/", "S", "n"), OS_FILE_STREAM_PATH), nullptr, unsupported);
  EXPECT_FAILS(os_stream_remove(stream_list("/", "A", "n").c_str()), -1, unsupported);
  EXPECT_FAILS(open_file("", OS_FILE_STREAM_PATH), nullptr, EINVAL);
  // A list holding nothing but a path is treated like a plain path, so it still finds the built-in
  // device.
  EXPECT_STREQ(open_file("/dev/zero\0"s, OS_FILE_STREAM_PATH)->ops->name, "zero");
}

// Gives each test a fresh file of 10000 bytes, open for reading and writing. The member order
// matters: path is built from dir, and file, declared last, is closed before the directory goes
// away.
class FileControl : public testing::Test {
 protected:
  void SetUp() override {
    write_file(path, std::string(10000, 'x'));
    file = open_file(path, OS_FILE_READ_WRITE);
    ASSERT_TRUE(file);
  }

  const tmpfs_dir dir;
  const std::string path = dir / "f";
  os_file_ptr file;
};

TEST_F(FileControl, DescribesFilesAndDirectories) {
  os_file_seek(file.get(), 7, SEEK_SET);
  os_file_info info = info_of(file.get());
  EXPECT_EQ(std::tuple(info.type, info.size, info.offset, info.block_size), std::tuple(2U, 10000U, 7U, 512U));
  EXPECT_STREQ(info.model, "");

  EXPECT_TRUE(os_file_info_by_path(dir.path().c_str(), &info));
  EXPECT_EQ(info.type, OS_FILE_TYPE_DIR);
  EXPECT_FALSE(os_file_info_by_path((dir / "missing").c_str(), &info));
}

TEST_F(FileControl, ACodeThatFillsARecordRefusesNone) {
  const os_file_ptr device = open_file("/dev/null", OS_FILE_READ);
  for (os_file* const target : {file.get(), device.get()}) {
    for (const int code : {OS_FILE_GET_INFO, OS_FILE_GET_ERROR_CLASS}) {
      // The missing buffer has to be refused for the local file and for the built-in device alike,
      // before anything is written through the null pointer.
      EXPECT_FAILS(os_file_ioctl(target, code, nullptr, 0), false, EINVAL);
    }
  }
}

TEST_F(FileControl, ChangesModeOwnerAndContent) {
  EXPECT_TRUE(os_file_fchown(file.get(), 12, 34));
  EXPECT_TRUE(os_file_fchmod(file.get(), 0751));
  const os_file_stat status = status_of(file.get());
  EXPECT_EQ(std::tuple(status.uid, status.gid, status.mode), std::tuple(12U, 34U, S_IFREG | 0751U));

  // The hole starts at 2 and is 9997 long, so it ends before byte 9999. Two leading bytes and the
  // last one survive, and the size stays 10000.
  EXPECT_TRUE(os_file_punch_hole(file.get(), 0, 2, 9997));
  EXPECT_TRUE(read_file(path) == "xx" + std::string(9997, '\0') + "x");
  EXPECT_FAILS(os_file_ioctl10(file.get(), 0, false), false, EPERM);
}

TEST_F(FileControl, AZeroSlotKeepsItsTimeWithAndWithoutFutimens) {
  for (const bool missing : {false, true}) {
    g_futimens_is_missing = missing;
    const os_file_times both{.atime = {1000, 5000}, .mtime = {2000, 6000}};
    // The access time is left zero, which means keep it, not set it to 1970. The odd 7001
    // nanoseconds reveal the precision: without futimens only whole microseconds survive, giving
    // 7000.
    const os_file_times one{.mtime = {3000, 7001}};
    EXPECT_TRUE(os_file_futimens(file.get(), &both));
    EXPECT_TRUE(os_file_futimens(file.get(), &one));
    EXPECT_EQ(status_of(file.get()).atime, both.atime) << missing;
    EXPECT_EQ(status_of(file.get()).mtime, (os_timespec{3000, missing ? 7000U : 7001U}));

    const os_file_times now{.mtime = OS_FILE_TIME_NOW};
    EXPECT_TRUE(os_file_futimens(file.get(), &now));
    EXPECT_NEAR(status_of(file.get()).mtime.sec, time(nullptr), 60) << missing;
  }
}

TEST_F(FileControl, RangeLocksKeepOtherProcessesOut) {
  const auto other_gets = [&](uint32_t kind, uint64_t offset) {
    // The child uses the inherited file object, so it is kept out only because locks belong to a
    // process and not to the open file. Whatever it obtains is dropped when it exits, so probes do
    // not disturb each other.
    return run_forked([&] { return os_file_lock(file.get(), kind | OS_FILE_LOCK_TRY, offset, 1) ? 0 : 1; }).status == 0;
  };
  // Offset 10 with length 10 covers bytes 10 to 19, which makes 19 the last locked byte and 20 the
  // first free one.
  ASSERT_TRUE(os_file_lock(file.get(), OS_FILE_LOCK_SHARED, 10, 10));
  // Length 0 means to the end and beyond, so even offset 2^40 is covered, far past the file's
  // 10000 bytes.
  ASSERT_TRUE(os_file_lock(file.get(), OS_FILE_LOCK_EXCLUSIVE, 30, 0));
  EXPECT_TRUE(other_gets(OS_FILE_LOCK_SHARED, 19));
  EXPECT_FALSE(other_gets(OS_FILE_LOCK_EXCLUSIVE, 19));
  EXPECT_TRUE(other_gets(OS_FILE_LOCK_EXCLUSIVE, 20));
  EXPECT_FALSE(other_gets(OS_FILE_LOCK_SHARED, uint64_t{1} << 40));

  EXPECT_TRUE(os_file_lock(file.get(), OS_FILE_LOCK_RELEASE, 0, 0));
  EXPECT_TRUE(other_gets(OS_FILE_LOCK_EXCLUSIVE, 19));
}

TEST(FileTimeout, IsBroughtIntoRangeWithAWarning) {
  static std::pair<int, uint32_t> asked;
  // A back-end with nothing but ioctl records the code and the value that arrive after the
  // adjustment.
  const os_file_ops ops{.ioctl = [](os_handle, int code, void* arg, size_t) {
    asked = {code, *static_cast<uint32_t*>(arg)};
    return true;
  }};
  os_file file{.handle = 1, .ops = &ops};
  const output_capture log;

  // Timeouts are in milliseconds and kept within 1000 to 600000. The warning prints whole seconds,
  // so 500 appears as 0s.
  EXPECT_TRUE(os_file_set_read_timeout(&file, 500));
  EXPECT_EQ(asked, std::pair(8, 1000U));
  EXPECT_TRUE(os_file_set_write_timeout(&file, 700000));
  EXPECT_EQ(asked, std::pair(9, 600000U));
  EXPECT_TRUE(contains(log.text(), "timeout=0s fix=1s error: too short"));
  EXPECT_TRUE(contains(log.text(), "timeout=700s fix=600s error: too long"));
}

TEST(FileErrorClass, DependsOnWhoseNumberItIs) {
  // The first value selects the numbering. EIO is class 1 under kind 2 but falls into the
  // remaining class 3 under kind 1; the number 2 gives class 3 as ENOENT and class 2 under kind 1.
  const std::tuple<uint32_t, int, uint32_t> cases[] = {
      {2, 0, 0}, {2, EIO, 1}, {2, ENXIO, 2}, {2, ENOENT, 3}, {1, 1117, 1}, {1, 2, 2}, {1, EIO, 3},
  };
  for (const auto& [kind, code, expected] : cases) EXPECT_EQ(os_file_error_class(kind, code), expected) << code;
}

class DescriptorTable : public with_std_streams {
 protected:
  // Indices 0 to 2 belong to the standard streams, so the first file created in a test gets 3.
  int create(const char* name) { return pl_open((dir / name).c_str(), PL_O_RDWR | PL_O_CREAT, 0644); }
};

TEST_F(DescriptorTable, HandsOutTheLowestFreeIndex) {
  EXPECT_EQ(create("a"), 3);
  EXPECT_EQ(create("b"), 4);
  EXPECT_EQ(pl_close(3), 0);
  // The three values are below the table, just closed, and never used. Unlike the POSIX call,
  // pl_dup2 also refuses a target index that is empty.
  for (const int empty : {-1, 3, 99}) {
    EXPECT_EQ(pl_close(empty), -1);
    EXPECT_EQ(pl_write(empty, "x", 1), -1);
    EXPECT_EQ(pl_dup2(4, empty), -1);
  }
  EXPECT_EQ(create("c"), 3);

  EXPECT_EQ(pl_dup2(4, 4), 4);
  EXPECT_EQ(pl_pwrite(4, "abc", 3, 0), 3);
  EXPECT_EQ(pl_lseek(4, 1, SEEK_SET), 1);
  char text[4] = "";
  // The positional write left the offset alone and the seek put it at 1, so only "bc" remains of
  // the three bytes asked for.
  EXPECT_EQ(pl_read(4, text, 3), 2);
  EXPECT_STREQ(text, "bc");
}

TEST_F(DescriptorTable, ABufferedStandardStreamFollowsItsIndexAndComesBack) {
  const output_capture errors;
  zbfile_fputs_nl("before", zb_stderr);
  // Nothing is flushed by hand first: text written before the switch must still reach the old
  // target. The file moves from 3 to 2 instead of being shared, so closing 3 afterwards fails.
  EXPECT_EQ(pl_dup2(create("moved"), 2), 2);
  EXPECT_EQ(pl_close(3), -1);
  zbfile_fputs_nl("moved", zb_stderr);

  // Closing index 2 brings the original stream back for zb_stderr, yet the index counts as free,
  // so the next file created takes it and receives the text.
  EXPECT_EQ(pl_close(2), 0);
  zbfile_fputs_nl("back", zb_stderr);
  EXPECT_EQ(create("opened"), 2);
  zbfile_fputs_nl("opened", zb_stderr);
  zbfile_fflush(zb_stderr);

  EXPECT_EQ(errors.text(), "before\nback\n");
  EXPECT_EQ(read_file(dir / "moved"), "moved\n");
  EXPECT_EQ(read_file(dir / "opened"), "opened\n");
}

TEST_F(DescriptorTable, AStandardObjectSurvivesBeingClosedAtAnotherIndex) {
  const output_capture errors;
  // Index 3 now refers to the standard error object. Closing it there must not destroy the object,
  // because zb_stderr still writes through it.
  EXPECT_EQ(pl_dup2(2, create("a")), 3);
  EXPECT_EQ(pl_close(3), 0);
  zbfile_fputs_nl("alive", zb_stderr);
  zbfile_fflush(zb_stderr);
  EXPECT_EQ(errors.text(), "alive\n");
}
