// The remote client of a build for the other byte order, under an emulator, against the stand-in server of the machine
// that built it: the two agree only where the bytes on the wire do.
#include <elf.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <map>

#include "libzbsd/connection.h"
#include "libzbsd/dir.h"
#include "libzbsd/file.h"
#include "libzbsd/path.h"
#include "support/files.h"
#include "support/standin.h"

namespace {

namespace fs = std::filesystem;

std::endian byte_order_of(const std::string& program) {
  const std::string head = read_file(program).substr(0, EI_NIDENT);
  EXPECT_EQ(head.substr(0, SELFMAG), ELFMAG) << program;
  return head.size() == EI_NIDENT && head[EI_DATA] == ELFDATA2MSB ? std::endian::big : std::endian::little;
}

/// The first `size` bytes of a file too large for a 32-bit process to read whole.
std::string read_head(const std::string& path, size_t size) {
  std::ifstream file{path, std::ios::binary};
  std::string head(size, '\0');
  file.read(head.data(), std::ssize(head));
  head.resize(file.gcount());
  return head;
}

// Past 4 GiB, so that the high word of every offset and size counts.
constexpr int64_t FAR = (int64_t{5} << 30) + 3;

class CrossEndian : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Over, CrossEndian, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "zbps" : "zbp"; });

TEST_P(CrossEndian, WritesReadsBackListsAndRenames) {
  ASSERT_NE(byte_order_of(ZBUE_STANDIN), std::endian::native);

  const temp_dir root;
  standin_server server{root.path(), {}, GetParam()};
  verr_info err{};
  const zbsd_cli_ptr cli{zbsd_cli_connect(server.url().c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);

  // Text that LZ4 packs and bytes that it cannot, over several blocks each way.
  std::string text;
  while (text.size() < 200'000) text += "the quick brown fox " + std::to_string(text.size()) + '\n';
  const std::string data = text + random_bytes(300'000);

  zbsd_file* written = zbsd_cli_open2(cli.get(), "/new", PL_O_WRONLY | PL_O_CREAT | PL_O_TRUNC, 0640);
  ASSERT_NE(written, nullptr) << verr_info_msg(&err);
  EXPECT_EQ(zbsd_cli_write(written, data.data(), data.size(), 0), std::ssize(data)) << verr_info_msg(&err);
  EXPECT_EQ(zbsd_cli_write(written, "tail", 4, FAR), 4) << verr_info_msg(&err);
  EXPECT_EQ(zbsd_cli_close(written), 0) << verr_info_msg(&err);
  EXPECT_EQ(fs::file_size(root / "new"), uintmax_t(FAR + 4));
  EXPECT_EQ(read_head(root / "new", data.size()), data);

  zbsd_file* read = zbsd_cli_open2(cli.get(), "/new", PL_O_RDONLY, 0);
  ASSERT_NE(read, nullptr) << verr_info_msg(&err);
  std::string back(data.size(), '\0');
  EXPECT_EQ(zbsd_cli_read(read, back.data(), back.size(), 0), std::ssize(back)) << verr_info_msg(&err);
  EXPECT_EQ(back, data);
  char tail[8] = {};
  EXPECT_EQ(zbsd_cli_read(read, tail, sizeof tail, FAR), 4) << verr_info_msg(&err);
  EXPECT_STREQ(tail, "tail");
  os_file_stat status{};
  EXPECT_EQ(zbsd_cli_fstat(read, &status), 0) << verr_info_msg(&err);
  EXPECT_EQ(status.size, FAR + 4);
  EXPECT_EQ(status.mode & 07777, 0640U);
  EXPECT_EQ(zbsd_cli_close(read), 0);

  ASSERT_EQ(zbsd_cli_mkdir(cli.get(), "/folder", 0750), 0) << verr_info_msg(&err);
  ASSERT_EQ(zbsd_cli_rename(cli.get(), "/new", "/folder/renamed", false), 0) << verr_info_msg(&err);
  EXPECT_FALSE(fs::exists(root / "new"));
  EXPECT_TRUE(fs::exists(root / "folder/renamed"));

  std::map<std::string, os_file_stat> listed;
  for (const char* path : {"/", "/folder"}) {
    zbsd_dir* const dir = zbsd_cli_opendir(cli.get(), path);
    ASSERT_NE(dir, nullptr) << verr_info_msg(&err);
    while (const os_dirent* entry = zbsd_cli_readdir(dir)) listed[path + std::string{"/"} + entry->name] = entry->stat;
    EXPECT_EQ(err.code, VERR_OK) << verr_info_msg(&err);
    EXPECT_EQ(zbsd_cli_closedir(dir), 0);
  }
  ASSERT_EQ(listed.count("//folder"), 1U);
  EXPECT_TRUE(S_ISDIR(listed["//folder"].mode));
  ASSERT_EQ(listed.count("/folder/renamed"), 1U);
  EXPECT_TRUE(S_ISREG(listed["/folder/renamed"].mode));
  EXPECT_EQ(listed["/folder/renamed"].size, FAR + 4);
  EXPECT_EQ(listed["/folder/renamed"].mtime.sec, status.mtime.sec);
  EXPECT_EQ(listed.count("//new"), 0U);
}

}  // namespace
