#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/expect.h"
#include "support/ftp_server.h"
#include "support/mount.h"
#include "support/tmpfs.h"

namespace {

constexpr size_t MIB = 1 << 20;

class FtpMount : public testing::TestWithParam<ftp_software> {
 protected:
  temp_dir backing_;
  ftp_server server_{GetParam(), backing_.path()};
  live_mount mount_{server_.url()};
};

class FtpServer : public testing::TestWithParam<ftp_software> {};

std::string read_at(const unique_fd& file, off_t offset, size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(std::max<ssize_t>(pread(file.get(), bytes.data(), size, offset), 0));
  return bytes;
}

void expect_listings_during_a_copy(const temp_dir& backing, const live_mount& mount) {
  const std::string bytes = random_bytes(12 * MIB);
  write_file(backing / "from", bytes);
  const unique_fd from{open((mount / "from").c_str(), O_RDONLY)};
  unique_fd to{open((mount / "to").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)};

  for (size_t at = 0; at < bytes.size(); at += MIB) {
    ASSERT_EQ(write(to.get(), read_at(from, at, MIB).data(), MIB), ssize_t{MIB});
    ASSERT_EQ(list_names(mount.path()), (std::set<std::string>{"from", "to"}));
    ASSERT_EQ(std::filesystem::file_size(mount / "to"), at + MIB);
  }
  ASSERT_EQ(close(to.release()), 0);
  EXPECT_TRUE(read_file(backing / "to") == bytes);
}

const auto REAL_SERVERS = testing::Values(ftp_software::pyftpdlib, ftp_software::proftpd);

std::string server_name(const testing::TestParamInfo<ftp_software>& row) {
  return row.param == ftp_software::proftpd ? "proftpd" : "pyftpdlib";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(On, FtpMount, REAL_SERVERS, server_name);
INSTANTIATE_TEST_SUITE_P(On, FtpServer, REAL_SERVERS, server_name);

TEST_P(FtpMount, TwoFilesAndAListingWorkDuringACopy) { expect_listings_during_a_copy(backing_, mount_); }

TEST_P(FtpMount, AFileAboveFourGibibytesHasItsSizeAndItsEnd) {
  constexpr off_t END = (off_t{5} << 30) + 7;
  ASSERT_EQ(pwrite(unique_fd{creat((backing_ / "sparse").c_str(), 0644)}.get(), "tail", 4, END - 4), 4);
  EXPECT_EQ(std::filesystem::file_size(mount_ / "sparse"), uintmax_t{END});
  EXPECT_EQ(read_at(unique_fd{open((mount_ / "sparse").c_str(), O_RDONLY)}, END - 4, 100), "tail");
}

TEST_P(FtpMount, WhatFtpCannotDoIsRefusedAndChangesNothing) {
  write_file(backing_ / "a", "precious");
  const std::string a = mount_ / "a";
  EXPECT_EQ(errno_of(unlink(a.c_str())), EOPNOTSUPP);
  EXPECT_EQ(errno_of(rename(a.c_str(), (mount_ / "b").c_str())), EOPNOTSUPP);
  EXPECT_EQ(errno_of(symlink("a", (mount_ / "b").c_str())), EOPNOTSUPP);
  EXPECT_EQ(errno_of(truncate(a.c_str(), 3)), EOPNOTSUPP);
  EXPECT_EQ(errno_of(close(open(a.c_str(), O_WRONLY))), 0);
  EXPECT_EQ(errno_of(write(unique_fd{open(a.c_str(), O_RDWR)}.get(), "x", 1)), EOPNOTSUPP);

  const int buffered = open(a.c_str(), O_WRONLY);
  EXPECT_EQ(write(buffered, "x", 1), 1);
  EXPECT_EQ(errno_of(close(buffered)), EOPNOTSUPP);

  write_file(mount_ / "a?b", "other");
  EXPECT_EQ(read_file(backing_ / "a"), "precious");
  EXPECT_EQ(list_names(backing_.path()), (std::set<std::string>{"a", "a?b"}));
}

TEST_P(FtpMount, ALinkShowsAsWhatItLeadsTo) {
  ASSERT_TRUE(
      shell_succeeds("cd " + backing_.path() + " && mkdir d && echo text >d/f && ln -s d to-d && ln -s d/f to-f"));
  EXPECT_EQ(read_file(mount_ / "to-f"), "text\n");
  EXPECT_EQ(read_file(mount_ / "to-d/f"), "text\n");
}

TEST_P(FtpMount, ANameThatIsNotUtf8IsKeptOrRefusedButNeverLeadsToAnotherFile) {
  const bool keeps_bytes = GetParam() == ftp_software::proftpd;
  write_file(backing_ / "a\ufffd", "precious");
  for (const std::string name : {"a\xe9", "b\xff"}) {
    EXPECT_EQ(run_program({"cp", backing_ / "a\ufffd", mount_ / name}).status == 0, keeps_bytes);
    EXPECT_EQ(std::filesystem::exists(backing_ / name), keeps_bytes);
  }
  EXPECT_EQ(read_file(backing_ / "a\ufffd"), "precious");
}

TEST_P(FtpServer, TwoSessionsAreEnoughForAListingDuringACopy) {
  const temp_dir backing;
  const ftp_server server{GetParam(), backing.path(), {.sessions = 2}};
  expect_listings_during_a_copy(backing, live_mount{server.url()});
}

TEST_P(FtpServer, AnUploadGoesOnAfterTheServerHasDroppedItInAPause) {
  const temp_dir backing;
  const ftp_server server{GetParam(), backing.path(), {.idle_seconds = FTP_SHORT_IDLE_S}};
  const live_mount mount{server.url(), "options=rw&wcache_size=0"};
  unique_fd file{open((mount / "log").c_str(), O_WRONLY | O_CREAT, 0644)};
  ASSERT_EQ(write(file.get(), "one", 3), 3);
  ASSERT_TRUE(
      wait_until([&] { return contains(server.log(), "timed out") || contains(server.log(), "stall timeout"); }));
  EXPECT_EQ(write(file.get(), "two", 3), 3);
  EXPECT_EQ(errno_of(close(file.release())), 0);
  EXPECT_EQ(read_file(backing / "log"), "onetwo");
}

TEST_P(FtpServer, AnUploadToAFullDiskFails) {
  const tmpfs_dir disk{"size=1m"};
  const ftp_server server{GetParam(), disk.path()};
  const live_mount mount{server.url()};
  for (const char* size : {"1100K", "30M"}) {
    EXPECT_FALSE(shell_succeeds("dd if=/dev/zero of=" + (mount / size) + " count=1 bs=" + size)) << size;
  }
}

TEST_P(FtpServer, AMountOutlivesTheServersIdleTimeOut) {
  const temp_dir backing;
  write_file(backing / "f", "text");
  const ftp_server server{GetParam(), backing.path(), {.idle_seconds = FTP_SHORT_IDLE_S}};
  const live_mount mount{server.url()};
  ASSERT_TRUE(
      wait_until([&] { return contains(server.log(), "timed out") || contains(server.log(), "idle timeout"); }));
  EXPECT_EQ(read_file(mount / "f"), "text");
}

TEST_P(FtpServer, ARefusedLoginOrAMissingRootSaysSo) {
  const temp_dir backing;
  const ftp_server server{GetParam(), backing.path()};
  const mount_point dir;
  const struct {
    std::string url;
    const char* message;
  } cases[] = {
      {"ftp://tester:mistyped@127.0.0.1:" + std::to_string(server.port()), "error=ftp login failed: 530 "},
      {server.url("/missing"), "error=550 "},
  };
  for (const auto& [url, message] : cases) {
    const auto [status, output] = run_program({ZBUE_PROGRAM, "-l", "verb", "-u", url, "-m", dir.path()});
    EXPECT_EQ(status, 255);
    EXPECT_TRUE(contains(output, message));
    EXPECT_FALSE(contains(output, "mistyped"));
  }
}

TEST(FtpServerWithoutMlsd, IsRefusedWithTheReason) {
  const temp_dir backing;
  write_file(backing / "f", "text");
  const ftp_server server{ftp_software::vsftpd, backing.path()};
  const mount_point dir;
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/";
  // As a daemon, which would return at once were the mount made.
  const auto [status, output] = run_program({ZBUE_PROGRAM, "-d", "-u", url, "-m", dir.path()});
  EXPECT_EQ(status, 255);
  EXPECT_TRUE(contains(output, "error=ftp server offers no MLSD")) << output;
}
