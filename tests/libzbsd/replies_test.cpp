// What the client makes of a reply, be it sound, broken or hostile.
#include <functional>

#include "libzbsd/command.h"
#include "libzbsd/scripted_client.h"
#include "libzbsd/services.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"

namespace {

using namespace std::string_literals;
using wire::i32;
using wire::i64;

std::string read_reply(int32_t len, const std::string& bytes) {
  return wire::ok(i32("len", len) + i32("flags", 0) + wire::raw("data", bytes));
}

std::string count_reply(int32_t count) { return wire::ok(i32("len", count)); }

std::string listing(const std::string& lines) { return wire::ok(i32("len", lines.size()) + wire::raw("data", lines)); }

std::string line(const std::string& name) {
  return "2\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t1\t0\t0\t" + name + "\t\n";
}

texts names_in(zbsd_dir* dir) {
  texts names;
  while (const os_dirent* entry = zbsd_cli_readdir(dir)) names.emplace_back(entry->name);
  return names;
}

std::vector<uint64_t> numbers_of(const os_file_stat& s) {
  const auto wide = [](int64_t number) { return static_cast<uint64_t>(number); };
  return {s.type,
          s.mode,
          s.uid,
          s.gid,
          wide(s.size),
          wide(s.atime.sec),
          wide(s.mtime.sec),
          wide(s.ctime.sec),
          s.atime.nsec,
          s.mtime.nsec,
          s.ctime.nsec,
          s.nlink,
          s.dev,
          s.rdev,
          s.ino,
          s.blksize,
          s.blocks};
}

const std::string OLD_STAT = i32("type", 1) + i32("attrib_mode", 2) + i32("uid", 3) + i32("gid", -4) +
                             i64("len", 5000000000) + i64("time_access", 6) + i64("time_write", 7) +
                             i64("time_create", 8);

}  // namespace

class Replies : public testing::Test, public scripted_client {};

TEST(BrokenFrame, ClosesTheStreamSoThatALateReplyAnswersNothing) {
  const std::string whole = wire::ok();
  const struct {
    const char* what;
    std::string bytes;
    verrno code;
  } cases[] = {
      {"a bad magic, and a sound frame after it", "ZA345678" + whole, VERR_NET_PROTOCOL},
      {"a length below the root's word", from_hex("5a420100 02000003") + whole, VERR_TIMED_OUT},
      {"a cut head", whole.substr(0, 5) + scripted_zbsd::HANG_UP, VERR_TIMED_OUT},
      {"a cut body", whole.substr(0, 20) + scripted_zbsd::HANG_UP, VERR_TIMED_OUT},
      {"silence", "", VERR_TIMED_OUT},
  };
  for (const auto& row : cases) {
    scripted_client c{"1.8.2", "", row.bytes.empty() ? "&read_timeout=1" : ""};
    c.server.will_answer({row.bytes});
    EXPECT_EQ(zbsd_cli_fsync(c.file), -1) << row.what;
    EXPECT_EQ(c.err.code, row.code) << row.what;
    EXPECT_TRUE(zbsd_cli_is_lost(c.cli)) << row.what;

    EXPECT_EQ(zbsd_cli_remove(c.cli, "/p"), -1) << row.what;
    EXPECT_EQ(c.err.code, VERR_NET_UNCONNECTED) << row.what;
    EXPECT_EQ(zbsd_cli_close(c.file), 0);
    EXPECT_EQ(c.server.take_texts(), texts{"14 fd:64=7"}) << row.what;
  }
}

TEST_F(Replies, AWholeFrameThatSaysTheWrongThingFailsOnlyItsOwnCall) {
  const struct {
    const char* what;
    std::string bytes;
    verrno code;
  } cases[] = {
      {"no attributes", wire::frame(""), VERR_NET_PROTOCOL},
      {"a root of 5 bytes, padded", from_hex("5a420100 02000005 ff000000"), VERR_NET_PROTOCOL},
      {"no errno_str", wire::frame(i32("errno", -102)), VERR_NET_PROTOCOL},
      {"a missing field", wire::ok(), VERR_NET_PROTOCOL},
      {"a field of another type", wire::ok(i64("len", 3)), VERR_NET_PROTOCOL},
      {"a count below 0", count_reply(-1), VERR_NET_PROTOCOL},
      {"a count above what was sent", count_reply(4), VERR_NET_PROTOCOL},
      {"the server's own time-out", wire::failure(VERR_TIMED_OUT, "disk is slow"), VERR_TIMED_OUT},
  };
  for (const auto& row : cases) {
    server.will_answer({row.bytes, count_reply(3)});
    EXPECT_EQ(zbsd_cli_write(file, "abc", 3, 0), -1) << row.what;
    EXPECT_EQ(err.code, row.code) << row.what;
    EXPECT_EQ(zbsd_cli_write(file, "abc", 3, 0), 3) << row.what;
    EXPECT_EQ(err.code, VERR_OK);
  }
  server.will_answer({wire::failure(-1, std::string(9000, 'e'))});
  EXPECT_EQ(zbsd_cli_fsync(file), -1);
  EXPECT_EQ(err.text, std::string(4095, 'e'));
}

// The scripted server's usual reply has every field of every kind, so it would hide a wrong row in the table of kinds.
TEST_F(Replies, EachKindWantsItsOwnFieldsAndNoOthers) {
  const std::string fd = i64("fd", 9);
  const os_file_times times{};
  char buf[9];
  const struct {
    int kind;
    std::string fields;
    std::function<bool()> call;
  } cases[] = {
      {3, wire::str("lsblk", "sda"), [&] { return zbsd_cli_lsblk(cli, buf, sizeof buf) == 0 && buf == "sda"s; }},
      {4, wire::str("info", "a=[1]"), [&] { return zbsd_cli_info(cli, buf, sizeof buf) == 0 && buf == "a=[1]"s; }},
      {9, i32("len", 1), [&] { return zbsd_cli_setxattr(cli, "/p", "n", "v", 1, 0) == 0; }},
      {10, fd, [&] { return zbsd_cli_open(cli, "/p", OS_FILE_READ) != nullptr; }},
      {11, "", [&] { return cli_close(cli, 9) == ZBSD_OK; }},
      {12, i32("len", 1) + i32("flags", 0) + wire::raw("data", "x"),
       [&] { return zbsd_cli_read(file, buf, 9, -1) == 1; }},
      {13, i32("len", 1), [&] { return zbsd_cli_write(file, "x", 1, -1) == 1; }},
      {14, "", [&] { return zbsd_cli_fsync(file) == 0; }},
      {15, i64("offset", 5000000000), [&] { return zbsd_cli_lseek(file, 0, SEEK_END) == 5000000000; }},
      {16, "", [&] { return cli_ftruncate(cli, 9, 0) == ZBSD_OK; }},
      {20, "", [&] { return zbsd_cli_remove(cli, "/p") == 0; }},
      {23, "", [&] { return zbsd_cli_flock(file, 0, 0, 0) == 0; }},
      {24, fd, [&] { return zbsd_cli_wopen(cli, "/p", {}) != nullptr; }},
      {27, "", [&] { return zbsd_cli_futime(file, &times) == 0; }},
      {41, fd, [&] { return zbsd_cli_opendir(cli, "/p") != nullptr; }},
      {43, "", [&] { return cli_closedir(cli, 9) == ZBSD_OK; }},
      {50, i32("len", 2),
       [&, count = size_t{0}]() mutable { return cli_pwritex(cli, 9, 0, 2, 0, &count) == ZBSD_OK && count == 2; }},
  };
  for (const auto& row : cases) {
    server.will_answer({wire::ok(row.fields), wire::ok()});
    EXPECT_TRUE(row.call()) << row.kind;
    EXPECT_EQ(row.call(), row.fields.empty()) << row.kind;
    EXPECT_EQ(server.take_requests().back().kind(), row.kind);
  }
  server.will_answer({wire::ok(i64("offset", -2))});
  EXPECT_EQ(zbsd_cli_lseek(file, 0, SEEK_END), -1);
  EXPECT_EQ(err.code, VERR_NET_PROTOCOL);
}

TEST_F(Replies, AReadGoesBlockByBlockUntilOneIsShortAndIsNeverPartlyWrong) {
  cli->block_size = 4;
  char buf[20];
  server.will_answer({read_reply(4, "abcd"), read_reply(4, "efgh"), read_reply(1, "i")});
  ASSERT_EQ(zbsd_cli_read(file, buf, sizeof buf, 100), 9);
  EXPECT_EQ(std::string_view(buf, 9), "abcdefghi");
  EXPECT_EQ(server.take_texts(), (texts{"29 fd:64=7 len:32=4 offset:64=100", "29 fd:64=7 len:32=4 offset:64=104",
                                        "29 fd:64=7 len:32=4 offset:64=108"}));

  const struct {
    std::string second_reply;
    verrno code;
  } cases[] = {
      {read_reply(4, "ef"), VERR_NET_PROTOCOL},
      {read_reply(5, "efghi"), VERR_DEVICE_IO},
      {wire::failure(VERR_DEVICE_IO, "bad sector"), VERR_DEVICE_IO},
  };
  for (const auto& row : cases) {
    server.will_answer({read_reply(4, "abcd"), row.second_reply});
    EXPECT_EQ(zbsd_cli_read(file, buf, sizeof buf, 0), -1);
    EXPECT_EQ(err.code, row.code);
  }

  size_t packed_len = 0;
  server.will_answer({read_reply(2, "1234"), read_reply(2, "12345")});
  EXPECT_EQ(zbsd_cli_read_raw(file, buf, 2, 0, &packed_len), 2);
  EXPECT_EQ(std::string_view(buf, packed_len), "1234");
  EXPECT_EQ(zbsd_cli_read_raw(file, buf, 2, 0, &packed_len), -1);
}

TEST_F(Replies, AnLz4BlockThatDoesNotUnpackIsAnIoErrorWithItsCauseInTheLog) {
  ASSERT_EQ(zbsd_cli_hctl(cli, ZBSD_IOCTL_SET_CODEC, const_cast<char*>("lz4"), 4), 0);
  // A literal run of 15 bytes, then one that says 200 more, with neither there.
  server.will_answer({read_reply(4, from_hex("f0c8"))});
  const output_capture log;
  char buf[4];
  EXPECT_EQ(zbsd_cli_read(file, buf, sizeof buf, 0), -1);
  EXPECT_EQ(verr_2_posix(err.code), EIO);
  EXPECT_STREQ(err.text, "unpack data error");
  EXPECT_TRUE(contains(log.text(), "lz4 block of 2 bytes does not unpack into 4 bytes")) << log.text();
}

TEST_F(Replies, AWriteThatFailsMidwayTellsWhatTheServerConfirmed) {
  cli->block_size = 4;
  server.will_answer({count_reply(4), wire::failure(VERR_NO_SPACE, "full"), count_reply(4), count_reply(1)});
  EXPECT_EQ(zbsd_cli_write(file, "0123456789", 10, 0), 4);
  EXPECT_EQ(err.code, VERR_NO_SPACE);
  EXPECT_EQ(zbsd_cli_write(file, "0123456789", 10, 0), 5);
  EXPECT_EQ(server.take_texts().back(), "30 fd:64=7 flags:32=0 len:32=4 offset:64=4 data:raw=4567");
}

TEST_F(Replies, EveryFieldOfAStatusReachesItsPlace) {
  const std::vector<uint64_t> expected{1, 2, 3, 4294967292, 5000000000, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  server.will_answer({
      wire::ok(OLD_STAT + i32("time_access_ns", 9) + i32("time_write_ns", 10) + i32("time_create_ns", 11) +
               i64("st_nlink", 12) + i64("st_dev", 13) + i64("st_rdev", 14) + i64("st_ino", 15) +
               i64("st_blksize", 16) + i64("st_blocks", 17)),
      listing("1\t2\t3\t4294967292\t6\t7\t8\t5000000000\t9\t10\t11\t12\t13\t14\t15\t16\t17\tname\t../target\n"),
      wire::ok(OLD_STAT),
      wire::ok(i32("flags", 1) + i32("name_len", 2) + i64("avail_bytes", 3) + i64("free_bytes", 4) +
               i64("total_bytes", 5) + wire::str("fs_name", std::string(20, 'f')) + wire::str("vol_name", "vol")),
      wire::ok(i32("type", 1) + i64("len", 2) + i64("offset", 3) + i32("sector_bytes", 4) + wire::str("info", "disk")),
  });
  os_file_stat stat;
  ASSERT_EQ(zbsd_cli_lstat(cli, "/p", &stat), 0);
  EXPECT_EQ(numbers_of(stat), expected);
  const os_dirent* const entry = zbsd_cli_readdir(dir);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(numbers_of(entry->stat), expected);
  EXPECT_STREQ(entry->link_target, "../target");
  EXPECT_EQ(zbsd_cli_lstat(cli, "/p", &stat), -1);

  os_volume_info v;
  ASSERT_EQ(zbsd_cli_statfs(cli, "/", &v), 0);
  EXPECT_EQ((std::vector<uint64_t>{v.flags, v.name_len, v.avail_bytes, v.free_bytes, v.total_bytes}),
            (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(v.fs_name + " "s + v.vol_name, "fffffffffffffff vol");
  os_file_info info;
  ASSERT_EQ(zbsd_cli_hctl(file, OS_FILE_GET_INFO, &info, sizeof info), 0);
  EXPECT_EQ((std::vector<uint64_t>{info.type, info.size, info.offset, info.block_size}),
            (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_STREQ(info.model, "disk");
}

TEST(OldServer, WhatItDoesNotSendIsZeroButForOneLinkAStableInodeAndBlocks) {
  scripted_client c{"1.5.2"};
  c.server.will_answer({wire::ok(OLD_STAT), wire::ok(OLD_STAT), wire::ok(OLD_STAT),
                        listing("1\t2\t3\t4294967292\t6\t7\t8\t5000000000\tf\t\n\n")});
  os_file_stat by_path;
  os_file_stat by_handle;
  os_file_stat other;
  memset(&by_path, 0xee, sizeof by_path);
  ASSERT_EQ(zbsd_cli_lstat(c.cli, "/d//f", &by_path), 0);
  ASSERT_EQ(zbsd_cli_fstat(c.file, &by_handle), 0);
  ASSERT_EQ(zbsd_cli_lstat(c.cli, "/", &other), 0);
  const os_dirent* const entry = zbsd_cli_readdir(c.dir);
  ASSERT_NE(entry, nullptr);

  const std::vector<uint64_t> expected{1, 2, 3, 4294967292, 5000000000, 6,           7, 8,      0,
                                       0, 0, 1, 0,          0,          by_path.ino, 0, 9765625};
  EXPECT_EQ(numbers_of(by_path), expected);
  EXPECT_EQ(numbers_of(by_handle), expected);
  EXPECT_EQ(numbers_of(entry->stat), expected);
  EXPECT_NE(by_path.ino, other.ino);
  EXPECT_NE(by_path.ino, 0U);
  EXPECT_NE(other.ino, 0U);
}

TEST_F(Replies, AListingIsCompleteOnlyWhenEveryLineWasSound) {
  const struct {
    const char* what;
    texts replies;
    texts names;
    verrno code;
  } cases[] = {
      {"two replies, the first with a NUL",
       {listing(line("a") + line("b\\") + '\0'), listing(line("c") + "\n")},
       {"a", "b\\", "c"},
       VERR_OK},
      {"a short reply over a longer one",
       {listing(line("a") + line("b")), listing(line("c")), listing("\n")},
       {"a", "b", "c"},
       VERR_OK},
      {"the longest name", {listing(line(std::string(NAME_MAX, 'n')) + "\n")}, {std::string(NAME_MAX, 'n')}, VERR_OK},
      {"a name longer than that", {listing(line(std::string(300, 'n')) + line("a") + "\n")}, {"a"}, VERR_NET_PROTOCOL},
      {"no last line feed", {listing(line("a") + "2\t0")}, {"a"}, VERR_NET_PROTOCOL},
      {"no text at all", {listing("")}, {}, VERR_NET_PROTOCOL},
      {"too few fields", {listing("2\t0\tx\t\n" + line("a") + "\n")}, {"a"}, VERR_NET_PROTOCOL},
      {"an empty name", {listing(line("") + line("a") + "\n")}, {"a"}, VERR_NET_PROTOCOL},
      {"a slash in a name", {listing(line("../etc") + line("a") + "\n")}, {"a"}, VERR_NET_PROTOCOL},
      {"a tab in a name", {listing(line("x\ty") + line("a") + "\n")}, {"a"}, VERR_NET_PROTOCOL},
      {"line feeds in a name", {listing(line("a") + line("x\n\ny") + line("b") + "\n")}, {"a"}, VERR_NET_PROTOCOL},
      {"the server's error", {listing(line("a")), wire::failure(VERR_DEVICE_IO, "io")}, {"a"}, VERR_DEVICE_IO},
  };
  for (const auto& row : cases) {
    ASSERT_EQ(zbsd_cli_seekdir(dir, 0), 0) << row.what;
    server.will_answer(row.replies);
    EXPECT_EQ(names_in(dir), row.names) << row.what;
    EXPECT_EQ(err.code, row.code) << row.what;
  }

  ASSERT_EQ(zbsd_cli_seekdir(dir, 5), 0);
  server.will_answer({listing(line("f") + line("g"))});
  EXPECT_NE(zbsd_cli_readdir(dir), nullptr);
  EXPECT_EQ(zbsd_cli_telldir(dir), 6);
}

TEST_F(Replies, AListingThatDoesNotUnpackClosesTheStreamUnderItsOwnReason) {
  cli->block_size = 4;
  server.will_answer({listing(line("a"))});
  errno = ENOENT;
  EXPECT_EQ(zbsd_cli_readdir(dir), nullptr);
  EXPECT_EQ(zbsd_cli_remove(cli, "/p"), -1);
  EXPECT_EQ(err.code, VERR_NET_UNCONNECTED);
}

TEST_F(Replies, TextsAreReadAlikeWithAndWithoutANul) {
  for (const std::string& end : {""s, "\0"s}) {
    server.will_answer({wire::data("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t5000000000" + end), wire::data("1\t2\t3" + end),
                        wire::data("target" + end), wire::data("target" + end), wire::data("/too/long" + end),
                        wire::data("12" + end), wire::data("a=1&allow_set_readonly=0" + end)});
    os_statfs fs;
    ASSERT_EQ(zbsd_cli_statvfs(cli, "/", &fs), 0);
    EXPECT_EQ((std::vector{fs.bsize, fs.frsize, fs.blocks, fs.bfree, fs.bavail, fs.files, fs.ffree, fs.favail, fs.fsid,
                           fs.flag, fs.namemax}),
              (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 5000000000}));
    EXPECT_EQ(zbsd_cli_statvfs(cli, "/", &fs), -1);

    std::string buf(20, '?');
    EXPECT_EQ(zbsd_cli_readlink(cli, "/l", buf.data(), buf.size()), 6);
    EXPECT_STREQ(buf.c_str(), "target");
    EXPECT_EQ(zbsd_cli_readlink(cli, "/l", buf.data(), 6), -1);
    EXPECT_EQ(err.code, VERR_NAME_TOO_LONG);
    EXPECT_EQ(zbsd_cli_chdir(cli, buf.data(), 6, "x"), -1);
    EXPECT_STREQ(buf.c_str(), "target");

    uint32_t mask = 0;
    EXPECT_EQ(zbsd_cli_umask(cli, 0, &mask), 0);
    EXPECT_EQ(mask, 022U);
    bool fixed = false;
    EXPECT_EQ(zbsd_cli_readonly_is_fixed(cli, &fixed), 0);
    EXPECT_TRUE(fixed);
  }
}

TEST_F(Replies, ALinkTargetThatDoesNotFitIsNeverCut) {
  const std::string longest(PL_MAX_PATH - 1, 't');
  const std::string longer(5000, 't');
  const auto linked = [](const std::string& target) {
    const std::string entry = line("l");
    return entry.substr(0, entry.size() - 1) + target + "\n";
  };
  server.will_answer(
      {wire::data(longest), wire::data(longer + '\0'), listing(linked(longest) + linked(longer) + "\n")});
  std::string buf(PL_MAX_PATH, '?');
  EXPECT_EQ(zbsd_cli_readlink(cli, "/l", buf.data(), buf.size()), PL_MAX_PATH - 1);
  EXPECT_EQ(zbsd_cli_readlink(cli, "/l", buf.data(), buf.size()), -1);
  EXPECT_EQ(verr_2_posix(err.code), ENAMETOOLONG);

  const os_dirent* entry = zbsd_cli_readdir(dir);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->link_target, longest);
  entry = zbsd_cli_readdir(dir);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->link_target, "");
}

TEST_F(Replies, AnAttributeComesWholeOrNotAtAllWhileOtherDataIsCut) {
  server.will_answer(texts(4, wire::data("ab\0cd"s)));
  char buf[5];
  EXPECT_EQ(zbsd_cli_getxattr(cli, "/p", "n", nullptr, 0), 5);
  EXPECT_EQ(zbsd_cli_listxattr(cli, "/p", buf, 4), -1);
  EXPECT_EQ(err.code, VERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(zbsd_cli_getxattr(cli, "/p", "n", buf, 5), 5);
  EXPECT_EQ(std::string_view(buf, 5), "ab\0cd"s);
  EXPECT_EQ(zbsd_cli_exchange(cli, nullptr, 0, buf, 2), 2);
}
