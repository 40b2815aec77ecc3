// The handles, the error record and the buffers, seen through a local driver whose calls are watched.
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "libpal/memory/alloc.h"
#include "libpal/os/xattr.h"
#include "libpal/vfile/extension.h"
#include "libvfs/drivers/file/file_driver.h"
#include "libvfs/volume.h"
#include "support/tmpfs.h"

namespace {

using size_list = std::vector<size_t>;

size_list driver_reads;
size_list driver_writes;
int driver_getxattrs = 0;

/// A driver of a volume that does not read ahead by itself.
vfs_drv watched_driver() {
  vfs_drv drv = vfs_file_driver;
  drv.reads_ahead = false;
  drv.read = [](void* file, void* data, size_t size, int64_t offset) {
    driver_reads.push_back(size);
    return vfs_file_driver.read(file, data, size, offset);
  };
  drv.write = [](void* file, const void* data, size_t size, int64_t offset) {
    driver_writes.push_back(size);
    return vfs_file_driver.write(file, data, size, offset);
  };
  drv.ioctl = [](void* context, vfs_cmd cmd, const vfs_record& record) {
    driver_getxattrs += cmd == VFS_CMD_GETXATTR;
    return vfs_file_driver.ioctl(context, cmd, record);
  };
  return drv;
}

class VfsCore : public testing::Test {
 protected:
  VfsCore() { remount(disk.path()); }

  void remount(const std::string& url) {
    vol.reset(vfs_mount_drv(drv, url.c_str(), nullptr, nullptr));
    v = vol.get();
    driver_reads.clear();
    driver_writes.clear();
    driver_getxattrs = 0;
  }

  std::string open_handles() {
    const os_text text{vfs_openfile_list(v)};
    return text ? text.get() : "";
  }

  tmpfs_dir disk{"size=8m"};
  vfs_drv drv = watched_driver();
  vfs_volume_ptr vol;
  vfs_handle* v = nullptr;
};

TEST_F(VfsCore, RefusesAHandleOfTheWrongKind) {
  const vfs_file_ptr file = open_in(vol, "/file", CREATE_TO_WRITE);
  uint64_t not_a_handle[8] = {};
  char byte = 0;

  EXPECT_EQ(vfs_readdir(file.get()), nullptr);
  EXPECT_EQ(vfs_mkdir(file.get(), "/dir", 0755), -1);
  EXPECT_EQ(vfs_umount(file.get()), -1);
  EXPECT_EQ(vfs_fchmod(v, 0600), -1);
  EXPECT_EQ(vfs_read(reinterpret_cast<vfs_handle*>(not_a_handle), &byte, 1, 0), -1);
  EXPECT_EQ(errno_in(vol, vfs_fioctl(file.get(), VFS_CMD_UNLINK, vfs_path_record{"/file"})), EINVAL);
  EXPECT_EQ(vfs_get_vol(file.get()), v);
  EXPECT_EQ(vfs_get_need_remount(nullptr), -1);
  EXPECT_STREQ(vfs_get_errstr(nullptr), "invalid handle error");
}

TEST_F(VfsCore, ListsWhatIsOpenAndClosesItOnUnmount) {
  vol.reset();
  const size_t descriptors = open_descriptor_count();
  remount(disk.path());
  vfs_file_ptr file = open_in(vol, "/file", CREATE_TO_WRITE);
  write_at(file, "pending", 0);
  vfs_handle* const dir = vfs_opendir(v, "/");
  open_in(vol, "/closed", CREATE_TO_WRITE);

  std::ostringstream expected;
  expected << std::hex << "file_name=/file h=" << reinterpret_cast<uintptr_t>(file.release())
           << "\ndir_name=/ h=" << reinterpret_cast<uintptr_t>(dir) << '\n';
  EXPECT_EQ(open_handles(), expected.str());

  vol.reset();
  EXPECT_EQ(read_file(disk / "file"), "pending");
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST_F(VfsCore, EveryFailureHasACodeOfItsOwn) {
  const vfs_file_ptr file = open_in(vol, "/file", PL_O_RDWR | PL_O_CREAT);
  drv.fsync = nullptr;
  drv.statfs = nullptr;
  drv.ftruncate = [](void*, int64_t) { return -7; };
  drv.write = [](void*, const void*, size_t, int64_t) -> ssize_t { return 0; };
  os_volume_info info{};

  const std::pair<std::function<int()>, verrno> failures[] = {
      {[&] { return vfs_fsync(file.get()); }, VERR_UNSUPPORTED},
      {[&] { return vfs_statfs(v, &info); }, VERR_UNSUPPORTED},
      {[&] { return vfs_ftruncate(file.get(), 0); }, VERR_DEVICE_IO},
      {[&] { return vfs_write(file.get(), "x", 1, 0); }, VERR_DEVICE_IO},
      {[&] { return vfs_symlink(v, "target", "/link"); }, VERR_BAD_CALL_ORDER},
  };
  for (const auto& [call, code] : failures) {
    ASSERT_EQ(errno_in(vol, vfs_unlink(v, "/none")), ENOENT);
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(vfs_get_errcode(v), code);
  }
}

TEST_F(VfsCore, AProbeFromAnotherThreadLeavesAHoldersErrorAlone) {
  std::atomic<bool> done = false;
  std::thread prober{[&] {
    while (!done) vfs_get_active_time(v), std::this_thread::yield();
  }};
  for (int round = 0; round < 2000; ++round) {
    const auto hold = vfs_hold(v);
    vfs_unlink(v, "/none");
    std::this_thread::yield();
    EXPECT_EQ(vfs_get_errno(v), ENOENT);
  }
  done = true;
  prober.join();
}

TEST_F(VfsCore, BuffersByAccessModeAndByTheSizesInTheUrl) {
  const struct {
    const char* query;
    pl_oflags write_flags, read_flags;
    size_list writes, reads;
  } cases[] = {
      {"", PL_O_WRONLY, PL_O_RDONLY, {3000}, {2 << 20}},
      {"?wcache_size=2k&rcache_size=512k", PL_O_WRONLY, PL_O_RDONLY, {2000, 1000}, {512 << 10}},
      {"?wcache_size=0&rcache_size=0", PL_O_WRONLY, PL_O_RDONLY, {1000, 1000, 1000}, {1000, 1000}},
      {"", PL_O_WRONLY | PL_O_SYNC, PL_O_RDWR, {1000, 1000, 1000}, {1000, 1000}},
  };
  for (const auto& row : cases) {
    remount(disk.path() + row.query);
    const vfs_file_ptr writer = open_in(vol, "/file", row.write_flags | PL_O_CREAT);
    for (const int64_t offset : {0, 1000, 2000}) write_at(writer, std::string(1000, 'x'), offset);
    EXPECT_EQ(vfs_fsync(writer.get()), 0);
    const vfs_file_ptr reader = open_in(vol, "/file", row.read_flags);
    for (const int64_t offset : {0, 1000}) read_at(reader, 1000, offset);

    EXPECT_EQ(driver_writes, row.writes) << row.query;
    EXPECT_EQ(driver_reads, row.reads) << row.query;
  }
}

TEST_F(VfsCore, AVolumeThatReadsAheadByItselfGetsAWindowOnlyWhenAsked) {
  drv.reads_ahead = true;
  write_file(disk / "file", std::string(3000, 'x'));
  for (const auto& [query, reads] :
       {std::pair<const char*, size_list>{"", {1000, 1000}}, {"?rcache_size=512k", {512 << 10}}}) {
    remount(disk.path() + query);
    const vfs_file_ptr reader = open_in(vol, "/file", PL_O_RDONLY);
    for (const int64_t offset : {0, 1000}) read_at(reader, 1000, offset);
    EXPECT_EQ(driver_reads, reads) << query;
  }
  EXPECT_TRUE(vfs_file_driver.reads_ahead);
}

TEST_F(VfsCore, PendingBytesComeBeforeWhateverCouldTellUnderAnyName) {
  write_file(disk / "file", "");
  std::filesystem::create_hard_link(disk / "file", disk / "alias");
  const vfs_file_ptr writer = open_in(vol, "/file", PL_O_WRONLY);
  const vfs_file_ptr second_writer = open_in(vol, "/alias", PL_O_WRONLY);
  const vfs_file_ptr reader = open_in(vol, "/alias", PL_O_RDONLY);
  os_file_stat status{};

  const std::pair<const char*, std::function<void()>> observers[] = {
      {"lstat", [&] { vfs_lstat(v, "/alias", &status); }},
      {"truncate", [&] { vfs_truncate(v, "/alias", 1); }},
      {"times", [&] { vfs_utimens(v, "/alias", nullptr); }},
      {"mode", [&] { vfs_chmod(v, "/alias", 0600); }},
      {"owner", [&] { vfs_chown(v, "/alias", 1, 1); }},
      {"attribute", [&] { vfs_setxattr(v, "/alias", "trusted.a", "", 0, OS_XATTR_SET); }},
      {"open", [&] { open_in(vol, "/alias", PL_O_RDONLY); }},
      {"rename", [&] { vfs_rename(v, "/alias", "/moved", true); }},
      {"read", [&] { read_at(reader, 1, 0); }},
      {"fstat", [&] { vfs_get_size(reader.get()); }},
      {"unlock", [&] { vfs_funlock(writer.get(), 0, 0); }},
      {"unbuffered write", [&] { write_at(writer, "", VFS_CURRENT_OFFSET); }},
      {"write", [&] { write_at(second_writer, "second", 0); }},
  };
  for (const auto& [name, observe] : observers) {
    driver_writes.clear();
    write_at(writer, "first", 0);
    ASSERT_EQ(driver_writes, size_list{});
    observe();
    ASSERT_FALSE(driver_writes.empty()) << name;
    EXPECT_EQ(driver_writes.front(), 5U) << name;
  }
}

TEST_F(VfsCore, AWindowNeverOutlivesAChangeOfItsFile) {
  write_file(disk / "file", "");
  std::filesystem::create_hard_link(disk / "file", disk / "alias");
  const vfs_file_ptr buffered = open_in(vol, "/alias", PL_O_WRONLY);
  const vfs_file_ptr direct = open_in(vol, "/alias", PL_O_RDWR);

  const std::pair<std::function<void()>, const char*> changes[] = {
      {[&] { write_at(buffered, "X", 3); }, "cXef"},
      {[&] { write_at(direct, "X", 3); }, "cXef"},
      {[&] { vfs_ftruncate(direct.get(), 3); }, "c"},
      {[&] { vfs_truncate(v, "/alias", 3); }, "c"},
      {[&] { open_in(vol, "/alias", CREATE_TO_WRITE); }, ""},
      {[&] { write_file(disk / "file", "abcdef and more"); }, "cdef and more"},
  };
  for (const auto& [change, rest] : changes) {
    write_file(disk / "file", "abcdef");
    const vfs_file_ptr reader = open_in(vol, "/file", PL_O_RDONLY);
    ASSERT_EQ(read_at(reader, 2, 0), "ab");
    change();
    EXPECT_EQ(read_at(reader, 100, 2), rest);
  }
}

TEST_F(VfsCore, KnowsAFileByItsPathWhenItsNumberChangesWithItsName) {
  drv.fstat = [](void*, os_file_stat* out) {
    static uint64_t number = 0;
    out->ino = ++number;
    return 0;
  };
  vfs_mkdir(v, "/dir", 0755);
  const vfs_file_ptr writer = open_in(vol, "/dir/file", CREATE_TO_WRITE);
  vfs_rename(v, "/dir", "/moved", true);
  const vfs_file_ptr reader = open_in(vol, "/moved/file", PL_O_RDONLY);
  write_at(writer, "seen", 0);
  EXPECT_EQ(read_at(reader, 10, 0), "seen");
}

TEST_F(VfsCore, ACopyWithinTheVolumeCostsOneCallForEachBlock) {
  const size_t block = 2 << 20, piece = 128 << 10;
  write_file(disk / "from", random_bytes(block + block / 2));
  write_file(disk / "to", "");
  const vfs_file_ptr from = open_in(vol, "/from", PL_O_RDONLY), to = open_in(vol, "/to", PL_O_WRONLY);
  for (size_t offset = 0; offset < block + block / 2; offset += piece) {
    const std::string bytes = read_at(from, piece, offset);
    ASSERT_EQ(errno_in(vol, vfs_getxattr(v, "/to", "security.capability", nullptr, 0)), ENODATA);
    write_at(to, bytes, offset);
  }
  vfs_finish(to.get());

  EXPECT_EQ(driver_reads, (size_list{block, block}));
  EXPECT_EQ(driver_writes, (size_list{block, block / 2}));
  EXPECT_EQ(driver_getxattrs, 1);
}

TEST_F(VfsCore, SeesCapabilitiesThatAnOpenFileIsGiven) {
  const vfs_file_ptr file = open_in(vol, "/file", CREATE_TO_WRITE);
  const std::string net_raw = from_hex("01000002 00200000 00000000 00000000 00000000");
  EXPECT_EQ(errno_in(vol, vfs_getxattr(v, "/file", "security.capability", nullptr, 0)), ENODATA);
  EXPECT_EQ(driver_getxattrs, 0);

  ASSERT_EQ(vfs_setxattr(v, "/file", "security.capability", net_raw.data(), net_raw.size(), OS_XATTR_SET), 0);
  EXPECT_EQ(vfs_getxattr(v, "/file", "security.capability", nullptr, 0), 20);
}

TEST_F(VfsCore, AFullDiskFailsOnlyTheFileThatDoesNotFitUntilThereIsRoom) {
  write_file(disk / "ballast", std::string(7 << 20, 'x'));
  const std::string bytes = random_bytes(3 << 19);
  vfs_file_ptr file = open_in(vol, "/file", CREATE_TO_WRITE | PL_O_APPEND);
  write_at(file, bytes, 0);

  EXPECT_EQ(errno_in(vol, vfs_finish(file.get())), ENOSPC);
  EXPECT_EQ(errno_in(vol, vfs_rename(v, "/file", "/ballast", true)), ENOSPC);
  EXPECT_EQ(vfs_unlink(v, "/ballast"), 0);
  EXPECT_EQ(vfs_release(file.release()), 0);
  EXPECT_TRUE(read_file(disk / "file") == bytes);
}

TEST_F(VfsCore, ReleaseReportsLostBytesAndStillCloses) {
  write_file(disk / "ballast", std::string(8 << 20, 'x'));
  const size_t descriptors = open_descriptor_count();
  vfs_file_ptr file = open_in(vol, "/file", CREATE_TO_WRITE);
  write_at(file, "lost", 0);

  EXPECT_EQ(errno_in(vol, vfs_release(file.release())), ENOSPC);
  EXPECT_EQ(open_handles(), "");
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST_F(VfsCore, BacksBufferedStreams) {
  zbfile_drv table{};
  ASSERT_EQ(vfs_zbfile_drv_fill(v, &table), 0);
  void* const file = table.open(table.user, "/file", OS_FILE_READ_WRITE | OS_FILE_CREATE);
  char rest[8] = {};

  EXPECT_EQ(table.write(file, "abcd", 4), 4);
  EXPECT_EQ(table.flush(file), 0);
  EXPECT_EQ(table.seek(file, 1, SEEK_SET), 1);
  EXPECT_EQ(table.read(file, rest, sizeof rest), 3);
  EXPECT_EQ(table.close(file), 0);
  EXPECT_STREQ(rest, "bcd");
}

}  // namespace
