#include "libpal/mpcap/mpcap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tmpfs.h"

namespace {

constexpr size_t HEADER = 24;
constexpr size_t PACKET = 100;

class Mpcap : public testing::Test {
 protected:
  /// Each packet takes 100 bytes of the file.
  void add_packets(const mpcap_dumper_ptr& dumper, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
      const mpcap_packet_header header{.ts_sec = n, .incl_len = 84, .orig_len = 84};
      ASSERT_EQ(pcap_dump(dumper.get(), &header, random_bytes(84, n).data()), 0);
    }
    ASSERT_EQ(pcap_dump_flush(dumper.get()), 0);
  }

  const temp_dir dir;
  const std::string path = dir / "a.pcap";
  const mpcap_handle_ptr format{pcap_open_dead(148, 65536, true)};
};

ino_t inode_of(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

ino_t inode_of(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? status.st_ino : 0;
}

}  // namespace

TEST_F(Mpcap, WritesTheChosenByteOrderAndAppendsWithoutASecondHeader) {
  const struct {
    bool big_endian;
    const char* header;
    const char* packet;
  } cases[] = {
      {true, "a1b2c3d4 0002 0004 00000000 00000000 00010000 00000094", "01020304 00000005 00000002 00000006 6162"},
      {false, "d4c3b2a1 0200 0400 00000000 00000000 00000100 94000000", "04030201 05000000 02000000 06000000 6162"},
  };
  for (const auto& [big_endian, header, packet] : cases) {
    const mpcap_handle_ptr handle{pcap_open_dead(148, 65536, big_endian)};
    const mpcap_packet_header fields{0x01020304, 5, 2, 6};
    for (const auto open : {pcap_dump_open, pcap_dump_open_append}) {
      EXPECT_EQ(pcap_dump(mpcap_dumper_ptr{open(handle.get(), path.c_str())}.get(), &fields, "ab"), 0);
    }
    EXPECT_EQ(to_hex(read_file(path)), to_hex(from_hex(header) + from_hex(packet) + from_hex(packet)));
  }
}

TEST_F(Mpcap, AppendingGoesOnInTheByteOrderOfTheFile) {
  const mpcap_packet_header fields{0x01020304, 5, 2, 6};
  for (const bool big_endian : {true, false}) {
    const mpcap_handle_ptr maker{pcap_open_dead(148, 65536, big_endian)};
    const mpcap_handle_ptr appender{pcap_open_dead(148, 65536, !big_endian)};
    const mpcap_handle_ptr other_kind{pcap_open_dead(147, 65536, !big_endian)};
    EXPECT_EQ(pcap_dump(mpcap_dumper_ptr{pcap_dump_open(maker.get(), path.c_str())}.get(), &fields, "ab"), 0);
    const std::string made = read_file(path);
    const mpcap_dumper_ptr dumper{pcap_dump_open_append(appender.get(), path.c_str())};
    EXPECT_EQ(pcap_dump(dumper.get(), &fields, "ab"), 0);
    EXPECT_EQ(pcap_dump_flush(dumper.get()), 0);
    EXPECT_EQ(to_hex(read_file(path)), to_hex(made + made.substr(HEADER)));

    // A file of another link type is left to itself.
    EXPECT_EQ(pcap_dump(mpcap_dumper_ptr{pcap_dump_open_append(other_kind.get(), path.c_str())}.get(), &fields, "ab"),
              0);
    EXPECT_FALSE(read_file(path).ends_with(made.substr(HEADER)));
  }
}

TEST_F(Mpcap, TrimmingKeepsTheNewerPacketsAndEndsBelowTheLimit) {
  const struct {
    uint32_t written;
    int64_t limit;
    size_t kept;
  } cases[] = {{9, 1000, 9}, {10, 1024, 5}, {10, 1000, 5}, {100, 1024, 9}, {3, 100, 0}};
  for (const auto& [written, limit, kept] : cases) {
    const mpcap_dumper_ptr dumper{pcap_dump_open(format.get(), path.c_str())};
    add_packets(dumper, written);
    const std::string whole = read_file(path);
    // A reader of the old file keeps it whole: the trimmed one takes its place.
    const unique_fd reader{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_EQ(pcap_dump_set_fsize(dumper.get(), limit), 0);
    EXPECT_TRUE(read_file("/proc/self/fd/" + std::to_string(reader.get())) == whole) << written;
    EXPECT_EQ(inode_of(path) != inode_of(reader.get()), kept < written) << written;
    add_packets(dumper, 1);
    const std::string expected =
        whole.substr(0, HEADER) + whole.substr(whole.size() - kept * PACKET) + whole.substr(HEADER, PACKET);
    EXPECT_EQ(to_hex(read_file(path)), to_hex(expected)) << written << " packets, limit " << limit;
  }
}

TEST_F(Mpcap, TrimmingLeavesOutDamageAndKeepsThePacketsBehindIt) {
  const struct {
    size_t damaged;
    const char* lengths;
    std::vector<size_t> kept;
  } cases[] = {
      {1, "fffffff0", {5, 6, 7, 8, 9}},
      {1, "00000200", {5, 6, 7, 8, 9}},
      {1, "00001000 00001000", {5, 6, 7, 8, 9}},
      {4, "00000040", {5, 6, 7, 8, 9}},
      {7, "fffffff0", {5, 6, 8, 9}},
      {8, "00000055", {5, 6, 7, 9}},
      {9, "00000055 00000055", {5, 6, 7, 8}},
  };
  for (const auto& [damaged, lengths, kept] : cases) {
    const mpcap_dumper_ptr dumper{pcap_dump_open(format.get(), path.c_str())};
    add_packets(dumper, 10);
    std::string bytes = read_file(path);
    write_file(path, bytes.replace(HEADER + damaged * PACKET + 8, from_hex(lengths).size(), from_hex(lengths)));

    const output_capture log;
    EXPECT_EQ(pcap_dump_set_fsize(dumper.get(), 1000), 0);
    EXPECT_TRUE(matches(log.text(), "file error offset=[0-9]+ fsize=1024\n")) << lengths;
    std::string expected = bytes.substr(0, HEADER);
    for (const size_t n : kept) expected += bytes.substr(HEADER + n * PACKET, PACKET);
    EXPECT_EQ(to_hex(read_file(path)), to_hex(expected)) << "packet " << damaged << ": " << lengths;
  }
}

TEST_F(Mpcap, AppendingDropsAnUnfinishedPacketAndSetsAsideWhatHasNoHeader) {
  add_packets(mpcap_dumper_ptr{pcap_dump_open(format.get(), path.c_str())}, 3);
  const std::string whole = read_file(path);
  const std::string header = whole.substr(0, HEADER);
  const std::string two = whole.substr(0, HEADER + 2 * PACKET);
  const std::string damaged = std::string{whole}.replace(HEADER + 8, 1, "x");
  const std::string foreign = 'x' + whole.substr(1, two.size());
  const std::string other_link = std::string{whole}.replace(HEADER - 1, 1, "\x95");
  const struct {
    std::string found, kept, aside;
  } cases[] = {
      {whole.substr(0, two.size() + 1), two, ""},
      {whole.substr(0, whole.size() - 1), two, ""},
      {damaged, damaged, ""},
      {foreign, header, foreign},
      {other_link, header, other_link},
      {whole.substr(0, 10), header, whole.substr(0, 10)},
      {"text\n", header, "text\n"},
  };
  for (const auto& [found, kept, aside] : cases) {
    std::filesystem::remove(path + ".aside");
    write_file(path, found);
    write_file(path + ".aside.1", "");
    add_packets(mpcap_dumper_ptr{pcap_dump_open_append(format.get(), path.c_str())}, 1);
    EXPECT_EQ(to_hex(read_file(path)), to_hex(kept + whole.substr(HEADER, PACKET)));
    EXPECT_EQ(std::filesystem::exists(path + ".aside"), !aside.empty());
    if (!aside.empty()) {
      EXPECT_EQ(read_file(path + ".aside"), aside);
    }
  }
  write_file(path + ".aside", "taken");
  write_file(path, "text\n");
  add_packets(mpcap_dumper_ptr{pcap_dump_open_append(format.get(), path.c_str())}, 1);
  EXPECT_EQ(read_file(path + ".aside.2"), "text\n");
  EXPECT_EQ(read_file(path + ".aside"), "taken");
}

TEST_F(Mpcap, AFullDiskLeavesNoPartOfAPacketInFrontOfLaterOnes) {
  const tmpfs_dir disk{"size=256k"};
  for (const auto open : {pcap_dump_open, pcap_dump_open_append}) {
    for (const uint32_t len : {84, 9000}) {
      std::filesystem::remove(disk / "a.pcap");
      write_file(disk / "filler", std::string(128 * 1024, 'x'));
      const mpcap_dumper_ptr dumper{open(format.get(), (disk / "a.pcap").c_str())};
      const mpcap_packet_header header{.incl_len = len, .orig_len = len};
      const auto add = [&] {
        return pcap_dump(dumper.get(), &header, random_bytes(len).data()) == 0 &&
               pcap_dump_set_fsize(dumper.get(), INT_MAX) == 0;
      };
      size_t count = 0;
      while (add()) ++count;
      std::filesystem::remove(disk / "filler");
      ASSERT_TRUE(add());
      const std::string bytes = read_file(disk / "a.pcap");
      EXPECT_EQ(bytes.size(), HEADER + (count + 1) * (16 + len));
      EXPECT_TRUE(bytes.ends_with(random_bytes(len)));
    }
  }
}

TEST_F(Mpcap, WritesNothingOnceItsFileCannotBeReopened) {
  const mpcap_dumper_ptr dumper{pcap_dump_open(format.get(), path.c_str())};
  add_packets(dumper, 10);
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);

  const output_capture log;
  EXPECT_EQ(pcap_dump_set_fsize(dumper.get(), 1000), -1);
  EXPECT_TRUE(contains(log.text(), "fopen error: Is a directory\n"));
  const mpcap_packet_header empty{};
  EXPECT_EQ(pcap_dump(dumper.get(), &empty, ""), -1);
  EXPECT_EQ(pcap_dump_flush(dumper.get()), -1);
  EXPECT_EQ(pcap_dump_set_fsize(dumper.get(), 1000), -1);
}
