#include "libbsvf/bsvf.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

TEST(Bsvf, ARecordsTimeBecomesThePacketsAndItsTypeTheLinkType) {
  const struct {
    int type;
    const char* record;
    const char* file;
  } cases[] = {
      {2, "0000000101020304 00000005 aabb",
       "a1b2c3d4 0002 0004 00000000 00000000 00010000 00000094  01020304 00000005 00000002 00000002 aabb"},
      {1, "0403020101000000 05000000 aabb",
       "d4c3b2a1 0200 0400 00000000 00000000 00000100 93000000  04030201 05000000 02000000 02000000 aabb"},
  };
  const temp_dir dir;
  for (const auto& [type, record, file] : cases) {
    const bsvf_pcap_ptr capture{bsvf_pcap_create((dir / "a.pcap").c_str(), type)};
    const std::string bytes = from_hex(record);
    EXPECT_EQ(bsvf_pcap_write(capture.get(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(bsvf_pcap_write(capture.get(), bytes.data(), 12), -1);
    EXPECT_EQ(bsvf_pcap_write(capture.get(), nullptr, 0), 0);
    EXPECT_EQ(bsvf_pcap_flush(capture.get()), 0);
    EXPECT_EQ(to_hex(read_file(dir / "a.pcap")), to_hex(from_hex(file) + std::string(16, '\0')));
  }
}

TEST(Bsvf, RefusesATypeOrAPathThatItCannotUse) {
  const temp_dir dir;
  for (const int type : {0, 4, 16}) EXPECT_EQ(bsvf_pcap_create((dir / "a.pcap").c_str(), type), nullptr) << type;
  EXPECT_EQ(bsvf_pcap_create_append((dir / "missing/a.pcap").c_str(), 2), nullptr);
}
