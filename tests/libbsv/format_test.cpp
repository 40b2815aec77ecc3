// The bytes of schemas, records and packets.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "libbsv/ids.h"
#include "libbsv/packet.h"
#include "libbsv/record.h"
#include "libpal/os/thread.h"
#include "libpal/string/bounded.h"
#include "libpal/tframe/app_info.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"

using namespace std::string_literals;

namespace {

constexpr const char* PLAIN_PACKET =
    "627376 03 0035 0006 0000a1b2c3d4e5f6 0000000060000001 0000000060000102 01070602 0007 02 14 0002 6e6f6e6500"
    "0102000304 7b";
constexpr const char* ENCIPHERED_PACKET =
    "627376 07 b5243b58f50cee74beae333b1bf16b98381c79c9bebab4daafda5914b385685f2c2c7a74da250ff5e018b066f84687efee";

/// Of its exact size, so that the sanitizer sees a read beyond it.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Fixes the values that describe the host, so that a packet can be compared byte for byte. They
// are globals and keep these values after the call.
std::string pack_for_a_known_host(std::string_view record) {
  g_app.app_name = "zbue";
  g_app.app_ver_num = 0x01070602;
  g_app.host_mac = 0xa1b2c3d4e5f6;
  g_app.boot_time = 0x60000001;
  g_app.start_time = 0x60000102;
  g_app.os_id = 2;
  g_app.arch_id = 20;
  std::strcpy(g_app.domain_name, "none");
  std::vector<uint8_t> packet(BSV_PACKET_MAX);
  const int len = bsv_net_pack_log(packet.data(), 0, record.data(), record.size());
  // A refused record gives a negative length, which is raised to 0 and so becomes an empty string;
  // added to begin() as it is, it would point before the buffer.
  return {packet.begin(), packet.begin() + std::max(len, 0)};
}

}  // namespace

TEST(Schema, ReadsFieldsInItsOwnByteOrder) {
  // The numbers take 1, 2 and 4 bytes, so the strings start at offsets 7, 9 and 12. "x|y|z-str"
  // declares three fields of one type, which makes six in all, and z is field 5 at record[12].
  const std::string record = from_hex("09 0102 00000001") + "a\0bb\0ccc\0"s;
  for (const bool big_endian : {true, false}) {
    const bsv_value_ptr schema{bsv_value_init("a-u8,b-u16,c-u32,x|y|z-str", big_endian)};
    EXPECT_EQ(bsv_value_get_count(schema.get()), 6U);
    EXPECT_EQ(bsv_value_get_u8(schema.get(), record.data(), record.size(), 0), 9);
    EXPECT_EQ(bsv_value_get_u16(schema.get(), record.data(), record.size(), 1), big_endian ? 0x0102 : 0x0201);
    EXPECT_EQ(bsv_value_get_u32(schema.get(), record.data(), record.size(), 2), big_endian ? 1U : 16777216U);
    EXPECT_EQ(bsv_value_get_str(schema.get(), record.data(), record.size(), 5), &record[12]);

    value2 field{};
    EXPECT_EQ(bsv_value_get_by_name(schema.get(), record.data(), record.size(), "y", &field), 0);
    EXPECT_STREQ(field.value.text, "bb");
    EXPECT_EQ(bsv_value_get_by_name(schema.get(), record.data(), record.size(), "w", &field), -1);
    EXPECT_EQ(bsv_value_get(&field, schema.get(), record.data(), record.size(), 6), -1);
    // Asking for a field as the wrong type gives 0 or null. For a number this cannot be told from
    // a stored 0.
    EXPECT_EQ(bsv_value_get_u32(schema.get(), record.data(), record.size(), 3), 0U);
    EXPECT_EQ(bsv_value_get_str(schema.get(), record.data(), record.size(), 0), nullptr);
  }
}

TEST(Schema, RefusesAMalformedText) {
  const std::string long_name(32, 'n');
  const struct {
    std::string text, message;
  } cases[] = {
      {"a-u8,b-i32", "type=[i32] error\n"},
      {"a-u8,b", "buf=[b] info=[a-u8,b] error\n"},
      {"a|" + long_name + "-str", "buf=[a|" + long_name},
  };
  // The capture is made anew for each case, so a message from an earlier one cannot satisfy a
  // later check.
  for (const auto& [text, message] : cases) {
    const output_capture log;
    EXPECT_EQ(bsv_value_init(text.c_str(), true), nullptr);
    EXPECT_TRUE(contains(log.text(), message));
  }
}

TEST(Record, IsWrittenInTheByteOrderOfItsType) {
  // The strings are tag, thread name, file, line, function and message. The null tag and function
  // become empty, and the unnamed thread appears as its number. The literal is split before 42
  // because "\042" would be read as one octal escape.
  const std::string strings = "\0"s + std::to_string(os_gettid()) +
                              "\0f.cpp\0"
                              "42\0\0text\0"s;
  const std::string ids = from_hex(str_format("%08x %08x", os_getpid(), os_gettid()));
  uint8_t buffer[BSV_RECORD_BUFFER_SIZE];
  // Ahead of the strings stand 8 bytes of seconds, 4 of microseconds, 4 each of process and thread
  // number, and 1 of level, the numbers with their high byte first.
  const std::string log(buffer, buffer + bsv_log_pack(buffer, 6, nullptr, "f.cpp", 42, nullptr, "text"));
  EXPECT_EQ(log.substr(12), ids + '\6' + strings);
  EXPECT_NEAR(std::stoull(to_hex(log.substr(0, 8)), nullptr, 16), std::time(nullptr), 60);
  EXPECT_LT(std::stoull(to_hex(log.substr(8, 4)), nullptr, 16), 1000000U);

  const std::string klog(buffer, buffer + bsv_klog_pack(buffer, 6, nullptr, "f.cpp", 42, nullptr, "text"));
  // Here the numbers have their low byte first. Reversing the first 20 bytes as a block makes each
  // number readable again but also turns their order round: thread, process, microseconds,
  // seconds.
  const std::string reversed(klog.rend() - 20, klog.rend());
  EXPECT_EQ(reversed.substr(0, 8), ids.substr(4) + ids.substr(0, 4));
  EXPECT_LT(std::stoull(to_hex(reversed.substr(8, 4)), nullptr, 16), 1000000U);
  EXPECT_NEAR(std::stoull(to_hex(reversed.substr(12)), nullptr, 16), std::time(nullptr), 60);
  EXPECT_EQ(klog.substr(20), from_hex("0100 02 06") + strings);
  bsv_klog fields{};
  ASSERT_EQ(bsv_klog_unpack(klog.data(), klog.size(), bsv_value_ptr{bsv_type_open_value(3)}.get(), &fields), 0);
  EXPECT_EQ(fields.cpu_num, 1);
  EXPECT_STREQ(fields.msg, "text");

  // The message is cut rather than refused, and the record still ends in a terminator at its last
  // byte, 1469.
  EXPECT_EQ(bsv_log_pack(buffer, 6, "tag", "f.cpp", 42, "main", std::string(2000, 'x').c_str()), 1470);
  EXPECT_EQ(buffer[1469], 0);
}

TEST(Record, IsReadOnlyWhenItIsWhole) {
  const std::string whole = from_hex("0000000100000002 00000003 00000004 00000005 06") +
                            "t\0n\0f\0"
                            "7\0fn\0msg\0"s;
  const bsv_value_ptr schema{bsv_type_open_value(BSV_TYPE_LOG_BE)};
  bsv_log log{};
  // Even a record that lacks just its last terminator must be refused. Each prefix is copied, as
  // in the full string the missing bytes would still be there to read.
  for (size_t len = 0; len < whole.size(); ++len) {
    EXPECT_EQ(bsv_log_unpack(bytes_of(whole.substr(0, len)).data(), len, schema.get(), &log), -1) << len;
  }
  ASSERT_EQ(bsv_log_unpack(whole.data(), whole.size(), schema.get(), &log), 0);
  // The value needs both halves of the 64-bit field; a reader that kept 32 bits would see 1 or 2.
  EXPECT_EQ(log.sec, 0x100000002U);
  EXPECT_EQ(str_format("%u %u %u %u %s %s %s %s %s %s", log.usec, log.pid, log.tid, log.level, log.tag, log.tid_name,
                       log.file, log.line, log.func, log.msg),
            "3 4 5 6 t n f 7 fn msg");
}

TEST(Record, TypesAndIdentifiersAreKnownByNumber) {
  for (const int type : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(bsv_type_get_os_endian(type), type == 2 || type == 6) << type;
  // A type may have no schema, so callers must be ready for null.
  EXPECT_EQ(bsv_type_open_value(4), nullptr);
  EXPECT_EQ(bsv_app_id(""), 0);
  EXPECT_STREQ(bsv_app_name("11"), "zbdd");
  EXPECT_STREQ(bsv_os_name("9"), "unkown(9)");
  EXPECT_STREQ(bsv_arch_name(std::to_string(PL_ARCH.id).c_str()), PL_ARCH.name);
}

TEST(Packet, HasTheSameBytesOnEveryHost) {
  const std::string record = from_hex("0102000304");
  EXPECT_EQ(to_hex(pack_for_a_known_host(record)), to_hex(from_hex(PLAIN_PACKET)));
  // The switch is global and stays on until it is turned off below; otherwise later tests would
  // get enciphered packets.
  bsv_net_set_cipher(true);
  // Packing twice shows that no state runs on from one packet to the next: equal input gives equal
  // bytes.
  for (int n = 0; n < 2; ++n) EXPECT_EQ(to_hex(pack_for_a_known_host(record)), to_hex(from_hex(ENCIPHERED_PACKET)));
  bsv_net_set_cipher(false);
}

TEST(Packet, IsNotMadeWhenTheRecordDoesNotFit) {
  // With this host name a packet adds 48 bytes to its record, as PLAIN_PACKET does with 53 bytes
  // for 5. So 1424 fills the 1472 exactly, and 1425 is one too many. 1470 is the length that
  // bsv_log_pack gave for its cut record.
  EXPECT_EQ(pack_for_a_known_host(std::string(1424, 'x')).size(), 1472U);
  EXPECT_EQ(pack_for_a_known_host(std::string(1425, 'x')), "");
  EXPECT_EQ(pack_for_a_known_host(std::string(1470, 'x')), "");
}

TEST(Packet, IsReadInAnyOfItsForms) {
  // The same fields with the bytes of each number turned round: 0x01070602 becomes 02060701.
  // Without the check byte the packet has 52 bytes, not 53.
  const char* const little_endian_without_crc =
      "627376 00 3400 0500 f6e5d4c3b2a10000 0100006000000000 0201006000000000 02060701 0700 02 14 0200 6e6f6e6500"
      "0102000304";
  for (const char* hex : {PLAIN_PACKET, ENCIPHERED_PACKET, little_endian_without_crc}) {
    std::vector<uint8_t> packet = bytes_of(from_hex(hex));
    // The type has to be found first, since it selects the schema that the header is then read
    // with.
    const bsv_value_ptr schema{bsv_type_open_value(bsv_parse_net_type(packet.data(), packet.size()))};
    ASSERT_TRUE(schema) << hex;
    bsv_session session{};
    ASSERT_EQ(bsv_net_parse_head(packet.data(), packet.size(), schema.get(), &session), 0);
    EXPECT_EQ(session.sid, 0xa1b2c3d4e5f6U);
    EXPECT_EQ(session.bid, 0x60000001U);
    EXPECT_EQ(session.stime, 0x60000102U);
    EXPECT_EQ(
        str_format("%x %u %u %u %u", session.ver_id, session.app_id, session.os_id, session.arch_id, session.type_id),
        "1070602 7 2 20 2");
    EXPECT_STREQ(session.hostname, "none");
    EXPECT_EQ(to_hex(std::string(session.data, session.data + session.data_len)), "0102000304");

    // For a packet of 53 bytes with 5 of data this tries the lengths 0 to 47. The cut copy has no
    // spare bytes, so a read past its end is noticed.
    for (size_t len = 0; len < packet.size() - session.data_len; ++len) {
      const std::vector<uint8_t> cut(packet.begin(), packet.begin() + len);
      EXPECT_EQ(bsv_net_parse_head(cut.data(), len, schema.get(), &session), -1) << len;
    }
  }
}

TEST(Packet, IsRefusedWhenDamaged) {
  // The upper half of the fourth byte is the version, so 13 is refused as version 1. In the last
  // case that byte is 00, which selects the other byte order, and the length 00 10 reads as 4096
  // instead of 16.
  const struct {
    const char* hex;
    const char* message;
  } cases[] = {
      {"627376 01 000f 0006 00000000000000", "len=15 error: len<16 \n"},
      {"627377 01 0010 0006 0000000000000000", "magic 0x62-0x73-0x77 error\n"},
      {"627376 13 0010 0006 0000000000000000", "ver=1 not supportd\n"},
      {"627376 03 0010 0006 0000000000000000", "crc check failed\n"},
      {"627376 00 0010 0006 0000000000000000", "len=16 dlen=4096 endian=0 error: len!=dlen\n"},
  };
  const output_capture log;
  for (const auto& [hex, message] : cases) {
    std::vector<uint8_t> packet = bytes_of(from_hex(hex));
    EXPECT_EQ(bsv_parse_net_type(packet.data(), packet.size()), -1);
    EXPECT_TRUE(contains(log.text(), message));
  }
  const std::vector<uint8_t> sound = bytes_of(from_hex(PLAIN_PACKET));
  // Changes the lowest bit of one byte at a time, the check byte included, starting from a fresh
  // copy so that two changes never add up.
  for (size_t at = 0; at < sound.size(); ++at) {
    std::vector<uint8_t> packet = sound;
    packet[at] ^= 1;
    EXPECT_EQ(bsv_parse_net_type(packet.data(), packet.size()), -1) << at;
  }
}
