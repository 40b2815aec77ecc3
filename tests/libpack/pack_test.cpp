#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpack/attr_buf.h"
#include "libpack/zcomp.h"
#include "libpal/basic/owner.h"
#include "support/files.h"

namespace {

struct message : attr_buf {
  message() : attr_buf{} { EXPECT_EQ(pack_buf_init(this, ATTRMSG_TYPE_TABLE), 0); }
  ~message() { pack_buf_free(this); }

  std::string hex() const { return to_hex({base, attr_padded_len(head)}); }
};

}  // namespace

TEST(AttrBuf, LaysAttributesOutByteForByte) {
  message out;
  EXPECT_EQ(out.hex(), "02000004");
  ASSERT_EQ(pack_add_data(&out, ATTRMSG_TYPE_STRING, "a", "hi", 3), 0);
  ASSERT_EQ(pack_add_data(&out, ATTRMSG_TYPE_INT32, "ab", "\1\2\3\4", 4), 0);
  ASSERT_EQ(pack_add_data(&out, ATTRMSG_TYPE_RAW, "abcde", nullptr, 0), 0);
  EXPECT_EQ(out.hex(), unspaced_hex("0200002c"
                                    "8400000b 0001 61 00          686900 00"
                                    "86000010 0002 6162 00000000  01020304"
                                    "8300000c 0005 6162636465 00"));
}

TEST(AttrBuf, AShortenedAttributeIsPaddedWithZerosAndNotWithOldBytes) {
  message out;
  char* data = nullptr;
  attrmsg* const attr = pack_reserve_raw(&out, "d", 100, &data);
  ASSERT_NE(attr, nullptr);
  std::memset(data, 0xee, 100);
  pack_set_data_len(&out, attr, 5);
  EXPECT_EQ(out.hex(), unspaced_hex("02000014 8300000d 0001 64 00 eeeeeeeeee 000000"));

  ASSERT_EQ(pack_buf_init(&out, ATTRMSG_TYPE_TABLE), 0);
  ASSERT_EQ(pack_add_data(&out, ATTRMSG_TYPE_RAW, "ab", "x", 1), 0);
  EXPECT_EQ(out.hex(), unspaced_hex("02000014 8300000d 0002 6162 00000000 78 000000"));
}

TEST(AttrBuf, GrowsInStepsAndRefusesWhatItsLengthFieldCannotSay) {
  message out;
  char* data = nullptr;
  ASSERT_NE(pack_reserve_raw(&out, "d", 288, &data), nullptr);
  EXPECT_EQ(out.capacity, 512U);
  for (const size_t len : {size_t{ATTR_MAX_LEN} - 300, SIZE_MAX - 2}) {
    EXPECT_EQ(pack_reserve_raw(&out, "d", len, &data), nullptr) << len;
  }
  EXPECT_EQ(attr_raw_len(out.head), 300U);
}

TEST(AttrParse, MatchesByNameAndTypeAndChecksEveryLength) {
  const std::string n1 = "8600000c 0001 6e00 00000001";
  const struct {
    const char* what;
    std::string bytes;
    int result;
    const char* n;  ///< The payload found for each of the two rows.
    const char* s;
  } cases[] = {
      {"both", "8400000a 0001 7300 7800 0000" + n1, 0, "00000001", "7800"},
      {"the first of two wins", n1 + "8600000c 0001 6e00 00000002", 0, "00000001", ""},
      {"another type is no match", "85000010 0001 6e00 0000000000000001", 0, "", ""},
      {"an unnamed attribute is passed over", "0600000c 0001 6e00 00000009" + n1, 0, "00000001", ""},
      {"a bare word is passed over", "86000004" + n1, 0, "00000001", ""},
      {"a bare word at the very end", n1 + "86000004", 0, "00000001", ""},
      {"longer than its enclosure", "86000010 0001 6e00 00000001", 0, "", ""},
      {"a length of 0", "86000000" + n1, 0, "", ""},
      {"a stump of a word", n1 + "8400", 0, "00000001", ""},
      {"a name beyond the end", "86000008 ffff 6e00", 0, "", ""},
      {"shorter than its header", "84000007 0001 7300", -1, "", ""},
      {"a name without its NUL", "8600000c 0001 6e6e 00000001", -1, "", ""},
      {"an integer of the wrong size", "8600000a 0001 6e00 0001 0000", -1, "", ""},
      {"a text without its NUL", n1 + "8400000a 0001 7300 7878 0000", -1, "00000001", ""},
      {"a text of no bytes", "84000008 0001 7300", -1, "", ""},
  };
  constexpr attrmsg_policy policy[] = {{"n", ATTRMSG_TYPE_INT32}, {"s", ATTRMSG_TYPE_STRING}};
  for (const auto& row : cases) {
    // An allocation of the exact size, so that the sanitizer sees a read beyond it.
    const std::string bytes = from_hex(row.bytes);
    const std::vector<char> exact{bytes.begin(), bytes.end()};
    const attrmsg* table[2];
    EXPECT_EQ(pack_parse(policy, table, {exact.data(), exact.size()}), row.result) << row.what;
    EXPECT_EQ(table[0] != nullptr ? to_hex(attr_payload(table[0])) : "", row.n) << row.what;
    EXPECT_EQ(table[1] != nullptr ? to_hex(attr_payload(table[1])) : "", row.s) << row.what;
  }
}

TEST(Codec, IsChosenByNameBeforeIdAndNeverOverrunsItsDestination) {
  zcomp_ctx ctx{.name = "zip"};
  const scope_exit release{[&] { zcomp_ctx_free(&ctx); }};
  char out[4];
  EXPECT_EQ(zcomp_ctx_init(&ctx), -1);
  EXPECT_EQ(zcomp_decompress(&ctx, "abc", 3, out, sizeof out), -1);
  ctx = {.id = 2};
  EXPECT_EQ(zcomp_ctx_init(&ctx), -1);
  ctx = {.name = "none", .id = ZCOMP_ID_LZ4};
  ASSERT_EQ(zcomp_ctx_init(&ctx), 0);
  EXPECT_EQ(ctx.id, ZCOMP_ID_NONE);

  EXPECT_EQ(zcomp_compress(&ctx, "abcd", 4, out, sizeof out), 4);
  EXPECT_EQ(zcomp_decompress(&ctx, "abcde", 5, out, sizeof out), -1);
  char* aligned = nullptr;
  EXPECT_EQ(zcomp_decompress_aligned(&ctx, "abc", 3, &aligned, 4), -1);
  ASSERT_EQ(zcomp_decompress_aligned(&ctx, "abcde", 5, &aligned, 5), 0);
  EXPECT_EQ(std::string_view(aligned, 5), "abcde");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % getpagesize(), 0U);

  EXPECT_EQ(zcomp_bound(0), 16U);
  EXPECT_EQ(zcomp_bound(255), 272U);
  EXPECT_EQ(zcomp_bound(0x7e000001), 0U);
}
