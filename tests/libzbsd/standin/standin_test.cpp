// The stand-in server itself, and the codec that needs the LZ4 library.
#include "support/standin.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <set>

#include "libzbsd/connection.h"
#include "libzbsd/dir.h"
#include "libzbsd/file.h"
#include "libzbsd/path.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/zbsd_wire.h"

namespace {

namespace fs = std::filesystem;

/// A client that sends what it is given.
class raw_client {
 public:
  explicit raw_client(uint16_t port) : socket_(loopback_connect(port)) {}

  // Sends one frame and returns the raw bytes of the one reply, so a test can compare either the
  // bytes or, through ask_for_text, their printed form.
  std::string ask(uint8_t kind, const std::string& attributes) {
    std::string frame = wire::frame(attributes);
    // The kind is the fourth byte of the header; the reply to kind 29 shows it in the same place
    // as 1d.
    frame[3] = static_cast<char>(kind);
    EXPECT_TRUE(wire::send_all(socket_.get(), frame));
    return wire::receive(socket_.get());
  }
  std::string ask_for_text(uint8_t kind, const std::string& attributes) {
    return wire::request{ask(kind, attributes)}.text();
  }
  // The login holds for this connection, so it has to come before other requests on the same
  // client.
  std::string log_in(const std::string& password = standin_server::PASSWORD) {
    return ask_for_text(1, wire::str("user", standin_server::USER) + wire::str("passwd", password));
  }

 private:
  unique_fd socket_;
};

}  // namespace

// An LZ4 block by hand: one literal 'a', then a match of 14 bytes at distance 1, then the last five as literals.
TEST(Lz4, UnpacksABlockMadeByHandAndRefusesWhatDoesNotFit) {
  zcomp_ctx ctx{.id = ZCOMP_ID_LZ4};
  // Releases the context even when a failed ASSERT leaves the test early.
  const scope_exit release{[&] { zcomp_ctx_free(&ctx); }};
  ASSERT_EQ(zcomp_ctx_init(&ctx), 0);
  // The high half of the token 1a is the literal count, 1, and the low half is the match length
  // less 4, so 10 means 14. The distance 0100 is little-endian. The token 50 has five literals and
  // no match, which makes 1 + 14 + 5 = 20 bytes.
  const std::string block = from_hex("1a 61 0100  50 6263646566");
  char out[64];
  ASSERT_EQ(zcomp_decompress(&ctx, block.data(), block.size(), out, 20), 20);
  EXPECT_EQ(std::string_view(out, 20), "aaaaaaaaaaaaaaabcdef");
  // One byte too little room must fail, and so must a block cut in the middle of its distance,
  // however much room there is.
  EXPECT_LT(zcomp_decompress(&ctx, block.data(), block.size(), out, 19), 0);
  EXPECT_LT(zcomp_decompress(&ctx, block.data(), 3, out, sizeof out), 0);

  // Five bytes are too short for a match in LZ4, so the result is predictable: a token and the
  // five literals.
  ASSERT_EQ(zcomp_compress(&ctx, "hello", 5, out, sizeof out), 6);
  EXPECT_EQ(to_hex({out, 6}), unspaced_hex("50 68656c6c6f"));
  EXPECT_LT(zcomp_compress(&ctx, "hello", 5, out, 3), 0);
}

TEST(Standin, AnswersAReadByteForByte) {
  const temp_dir root;
  write_file(root / "f", "--hello");
  standin_server server{root.path()};
  raw_client client{server.port()};
  EXPECT_EQ(client.log_in(), R"(1 errno:32=0 errno_str:str=\0 os_type:32=2)");
  // Chooses the codec before the file is opened and read; the reply's data is packed for that
  // reason.
  client.ask(20, wire::i64("fd", 0) + wire::i32("cmd", 10001) + wire::i32("len", 3) + wire::raw("data", "lz4"));
  client.ask(25, wire::str("path", "/f") + wire::i32("flag", 0) + wire::i32("mode", 0));

  // Offset 2 skips the dashes, and of the 100 bytes asked for only the five of "hello" exist. The
  // len attribute gives that unpacked 5, while the data holds six bytes of LZ4. Its attribute
  // length is 0x12, or 18: 4 of header, 2 of name length, 4 of name, 2 of padding and 6 of data,
  // after which two zeros fill it up to 20.
  EXPECT_EQ(to_hex(client.ask(29, wire::i64("fd", 1) + wire::i32("len", 100) + wire::i64("offset", 2))),
            unspaced_hex("5a42 01 1d 0200005c"
                         "86000010 0005 6572726e6f 00          00000000"
                         "84000011 0009 6572726e6f5f737472 00  00 000000"
                         "86000010 0003 6c656e 000000          00000005"
                         "86000010 0005 666c616773 00          00000000"
                         "83000012 0004 64617461 0000          5068656c6c6f 0000"));
}

TEST(Standin, ServesNothingBeforeALoginAndLocksOutAGuesser) {
  const temp_dir root;
  standin_server server{root.path(), {"--max-failures", "2"}};
  raw_client client{server.port()};
  // The space after the 1 keeps a longer number such as 13 from matching.
  EXPECT_TRUE(contains(client.ask_for_text(91, wire::str("lkey", "")), "errno:32=1 "));
  EXPECT_TRUE(contains(client.ask_for_text(7, wire::str("path", "/")), "not logged in"));
  EXPECT_TRUE(contains(client.ask_for_text(1, wire::str("user", "half")), "malformed request"));

  // The login without a password does not count as a failure: both guesses still get the ordinary
  // answer, and the later message speaks of 2. The lock also meets a new connection.
  for (int guess = 0; guess < 2; ++guess) EXPECT_TRUE(contains(client.log_in("guess"), "Wrong user or password"));
  verr_info err{};
  EXPECT_EQ(zbsd_cli_connect(server.url().c_str(), &err), nullptr);
  EXPECT_TRUE(contains(err.text, "Login failed 2 times"));
}

TEST(Standin, KeepsEveryPathInsideItsRoot) {
  const temp_dir outside;
  // The root is a subdirectory, so the secret lies right beside it and really exists; an open that
  // escaped would succeed.
  fs::create_directory(outside / "root");
  write_file(outside / "secret", "");
  fs::create_symlink(outside / "secret", outside / "root/absolute");
  fs::create_symlink("../secret", outside / "root/relative");
  ASSERT_EQ(mknod((outside / "root/device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);

  standin_server server{outside / "root"};
  verr_info err{};
  const zbsd_cli_ptr cli{zbsd_cli_connect(server.url().c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);
  for (const char* path : {"/../secret", "../secret", "/absolute", "/relative", "/device"}) {
    EXPECT_EQ(zbsd_cli_open2(cli.get(), path, PL_O_RDONLY, 0), nullptr) << path;
  }
  // Going up from the root stays at the root, so this path is not refused but creates "made"
  // inside it.
  EXPECT_EQ(zbsd_cli_mkdir(cli.get(), "/../../made", 0755), 0);
  EXPECT_TRUE(fs::exists(outside / "root/made"));
}

TEST(Standin, ListsByPatternOverManyRepliesAndKeepsAReadOnlyRootAsItIs) {
  const temp_dir root;
  for (int i = 0; i < 50; ++i) write_file(root / (std::to_string(i) + (i % 2 == 0 ? ".c" : ".h")), "");
  standin_server server{root.path(), {"--read-only"}};
  verr_info err{};
  const zbsd_cli_ptr cli{zbsd_cli_connect(server.url().c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);

  // Readdir asks for a block at a time, so a small block spreads the 25 matching names over
  // several replies.
  cli->block_size = 400;
  zbsd_dir* const dir = zbsd_cli_opendir2(cli.get(), "/", "*.c");
  // The set catches a name that is delivered twice where one reply ends and the next begins.
  std::set<std::string> names;
  while (const os_dirent* entry = zbsd_cli_readdir(dir)) EXPECT_TRUE(names.insert(entry->name).second);
  // A null entry ends the loop both at the end of the listing and on an error; only the code tells
  // them apart.
  EXPECT_EQ(err.code, VERR_OK);
  EXPECT_EQ(names.size(), 25U);

  // Opening for reading alone would not change the file, but truncation would, so the flag has to
  // be refused as well.
  EXPECT_EQ(zbsd_cli_open2(cli.get(), "/0.c", PL_O_RDONLY | PL_O_TRUNC, 0), nullptr);
  EXPECT_EQ(err.code, VERR_WRITE_PROTECTED);
  EXPECT_EQ(zbsd_cli_remove(cli.get(), "/0.c"), -1);
  EXPECT_EQ(err.code, VERR_WRITE_PROTECTED);
}
