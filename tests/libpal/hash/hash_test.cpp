#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "libpal/basic/owner.h"
#include "libpal/hash/crc.h"
#include "libpal/hash/md5.h"
#include "libpal/hash/sha1.h"
#include "support/files.h"

namespace {

template <size_t N>
std::string hex_of(const uint8_t (&digest)[N]) {
  return to_hex({reinterpret_cast<const char*>(digest), N});
}

std::string sha1_of(std::string_view message) {
  uint8_t digest[SHA1_DIGEST_SIZE];
  hash_sha1(message.data(), message.size(), digest);
  return hex_of(digest);
}

std::string md5_of(std::string_view message) {
  uint8_t digest[MD5_DIGEST_SIZE];
  hash_md5(message.data(), message.size(), digest);
  return hex_of(digest);
}

void expect_file_hashes(const std::function<std::string()>& path, std::string_view contents) {
  char md5[MD5_HEX_SIZE];
  EXPECT_EQ(hash_md5_file_hex(path().c_str(), md5), 0);
  EXPECT_EQ(md5, md5_of(contents));
  uint32_t crc = 1;
  EXPECT_EQ(hash_crc32_file(path().c_str(), &crc), 0);
  EXPECT_EQ(crc, hash_crc32(contents.data(), contents.size(), 0));
}

}  // namespace

TEST(Sha1, GivesThePublishedDigests) {
  EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1_of(std::string(1'000'000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Md5, GivesThePublishedDigests) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : cases) {
    EXPECT_EQ(md5_of(message), digest);
    char hex[MD5_HEX_SIZE] = "old";
    hash_md5_hex(message, hex);
    EXPECT_STREQ(hex, *message != '\0' ? digest : "");
  }
}

TEST(Md5, PadsOnBothSidesOfTheLastLengthThatFitsOneBlock) {
  EXPECT_EQ(md5_of(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(md5_of(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
}

TEST(Digest, CanBeSavedAndResumedAtAnyPoint) {
  const std::string message = random_bytes(140);
  for (size_t cut = 0; cut <= message.size(); ++cut) {
    char saved[256];
    sha1_ctx sha1;
    sha1_init(&sha1);
    sha1_update(&sha1, message.data(), cut);
    sha1_ctx_save(&sha1, saved, sizeof saved);
    sha1 = {};
    ASSERT_EQ(sha1_ctx_load(saved, &sha1), 0);
    sha1_update(&sha1, message.data() + cut, message.size() - cut);
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_final(&sha1, digest);
    ASSERT_EQ(hex_of(digest), sha1_of(message)) << cut;
    ASSERT_EQ(std::ranges::count(sha1.buffer, 0), 64);
  }
}

TEST(Digest, TheSavedTextIsTheSameOnEveryHost) {
  std::string text = "67452301,efcdab89,98badcfe,10325476,10,0,61,ff";
  for (int i = 2; i < 64; ++i) text += ",0";
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, "a\xff", 2);
  char saved[256];
  md5_ctx_save(&md5, saved, sizeof saved);
  EXPECT_EQ(saved, text);

  sha1_ctx sha1;
  EXPECT_EQ(sha1_ctx_load(saved, &sha1), -1);
  EXPECT_EQ(md5_ctx_load((text + ",0").c_str(), &md5), -1);
  EXPECT_EQ(md5_ctx_load(saved, &md5), 0);
}

TEST(Digest, TheLengthCarriesIntoItsHighWord) {
  sha1_ctx ctx{.count = {0xfffffff8, 0}};
  sha1_update(&ctx, "ab", 2);
  EXPECT_EQ(ctx.count[0], 8U);
  EXPECT_EQ(ctx.count[1], 1U);
}

TEST(Crc, GivesThePublishedCheckValuesWhereverTheDataIsSplit) {
  constexpr char DIGITS[] = "123456789";
  for (size_t cut = 0; cut <= 9; ++cut) {
    const auto chained = [&](auto crc) { return crc(DIGITS + cut, 9 - cut, crc(DIGITS, cut, 0)); };
    EXPECT_EQ(chained(hash_crc8), 0xF4);
    EXPECT_EQ(chained(hash_crc16), 0xE8FE);
    EXPECT_EQ(chained(hash_crc32), 0xCBF43926U);
    EXPECT_EQ(chained(hash_crc64), 0xE9C6D914C4B8D9CAU);
  }
  EXPECT_STREQ(hash_crc32_hex("c", 1), "6b9df6f");
  EXPECT_EQ(hash_crc8(nullptr, 0, 0), -1);
}

TEST(FileHash, CoversFilesOfAnyNumberOfChunks) {
  const temp_dir dir;
  for (const size_t size : {0, 0x200000, 0x200001}) {
    const std::string contents = random_bytes(size);
    write_file(dir / "file", contents);
    expect_file_hashes([&dir] { return dir / "file"; }, contents);
  }
}

TEST(FileHash, GoesOnAfterAShortRead) {
  unique_fd reader;
  const auto packet_pipe = [&reader] {
    // Each read of such a pipe answers one write.
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_DIRECT), 0);
    reader.reset(ends[0]);
    const unique_fd writer{ends[1]};
    EXPECT_EQ(write(writer.get(), "a", 1) + write(writer.get(), "bc", 2), 3);
    return "/proc/self/fd/" + std::to_string(reader.get());
  };
  expect_file_hashes(packet_pipe, "abc");
}

TEST(FileHash, FailsForWhatCannotBeOpenedOrRead) {
  const temp_dir dir;
  for (const std::string& path : {dir / "missing", dir.path()}) {
    char md5[MD5_HEX_SIZE] = "old";
    EXPECT_EQ(hash_md5_file_hex(path.c_str(), md5), -1) << path;
    EXPECT_STREQ(md5, "");
    uint32_t crc = 0;
    EXPECT_EQ(hash_crc32_file(path.c_str(), &crc), -1) << path;
  }
}
