#include "libpal/utils/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "libpal/utils/rc4.h"
#include "support/files.h"

TEST(Random, FollowsThePublishedXorshiftSequence) {
  constexpr uint32_t VALUES[] = {723471715, 2497366906, 2064144800};
  pl_srand32(2463534242 + 1);
  char bytes[8] = "-------";
  EXPECT_EQ(memory_random(bytes, 6), 6);
  EXPECT_EQ(std::memcmp(bytes, VALUES, 6), 0);
  EXPECT_EQ(bytes[6], '-');
  EXPECT_EQ(pl_rand32(), VALUES[2]);
  EXPECT_EQ(memory_random(nullptr, 6), -1);
}

TEST(Random, ARangeMayBeNarrowOrEmpty) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(pl_rand_range(0x80000, 0x80003));
  EXPECT_EQ(seen, (std::set<uint32_t>{0x80000, 0x80001, 0x80002}));
  EXPECT_EQ(pl_rand_range(5, 5), 5U);
  EXPECT_EQ(pl_rand_range(5, 2), 5U);
}

TEST(Random, TextsUseTheirWholeAlphabet) {
  const auto distinct = [](const std::string& text) { return std::set(text.begin(), text.end()).size(); };
  char text[2000] = "kept";
  pl_rand_str(text, 1);
  EXPECT_STREQ(text, "kept");
  pl_rand_str(text, sizeof text);
  EXPECT_EQ(distinct(text), 62U);
  pl_rand_hex(text, 500);
  EXPECT_EQ(distinct(text), 16U);
  EXPECT_EQ(std::strlen(text), 499U);
}

TEST(Guid, DiffersFromOneMadeAMomentBefore) {
  std::set<std::string> guids;
  char text[PL_GUID_MAX_STR];
  for (int i = 0; i < 100; ++i) guids.insert(guid_new_str(text, sizeof text));
  EXPECT_EQ(guids.size(), 100U);
}

TEST(Guid, IsWrittenInBracesIntoABufferThatIsLargeEnough) {
  constexpr pl_guid GUID{0xabc, 0x1, 0xfffe, {0xa, 0xb, 0xc, 0xd}};
  char text[PL_GUID_MAX_STR];
  EXPECT_STREQ(guid_fmt_str(&GUID, text, sizeof text), "{00000ABC-0001-FFFE-000A-000B000C000D}");
  EXPECT_DEATH(guid_fmt_str(&GUID, text, sizeof text - 1), "len>=PL_GUID_MAX_STR");
}

TEST(Rc4, GivesThePublishedKeystream) {
  // From RFC 6229, at the offsets 0 and 256.
  const std::string key = from_hex("01 02 03 04 05");
  std::string stream(272, '\0');
  pl_rc4_ctx ctx;
  pl_rc4_setup(&ctx, key.data(), key.size());
  pl_rc4_crypt(&ctx, stream.data(), stream.data(), stream.size());
  EXPECT_EQ(to_hex(stream.substr(0, 16)), "b2396305f03dc027ccc3524a0a1118a8");
  EXPECT_EQ(to_hex(stream.substr(256)), "1cfcf62b03eddb641d77dfcf7f8d8c93");

  char cipher[9];
  pl_rc4_setup(&ctx, "Key", 3);
  pl_rc4_crypt(&ctx, "Plaintext", cipher, sizeof cipher);
  EXPECT_EQ(to_hex({cipher, sizeof cipher}), "bbf316e8d940af0ad3");
}

TEST(Rc4, AnEmptyKeyCountsAsOneZeroByte) {
  pl_rc4_ctx empty, zero;
  pl_rc4_setup(&empty, nullptr, 0);
  pl_rc4_setup(&zero, "", 1);
  EXPECT_EQ(std::memcmp(empty.S, zero.S, sizeof zero.S), 0);
}
