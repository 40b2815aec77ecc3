// What each call sends.
#include <functional>

#include "libzbsd/command.h"
#include "libzbsd/scripted_client.h"
#include "libzbsd/services.h"

namespace {

// Pairs one client call with the requests it must put on the wire, in order. A list of two means
// the call sends both, as closing a freshly opened file does, and an empty list means it must send
// nothing.
struct call_row {
  std::function<void()> call;
  texts sent;
};

// Runs the rows in order against one client and takes the recorded requests after each, so a row
// is compared only with what its own call sent. State such as an open descriptor or a remembered
// setting carries over from row to row.
void expect_sent(scripted_client& client, const std::vector<call_row>& rows) {
  for (const call_row& row : rows) {
    row.call();
    EXPECT_EQ(client.server.take_texts(), row.sent);
  }
}

// Builds the expected text of a kind 20 request. The length counts the terminating NUL, so "/p"
// gives len:32=3, and the doubled backslash matches the printed form, which shows a NUL as the two
// characters \0.
std::string command(int number, const std::string& text, int fd = 0) {
  return "20 fd:64=" + std::to_string(fd) + " cmd:32=" + std::to_string(number) +
         " len:32=" + std::to_string(text.size() + 1) + " data:raw=" + text + "\\0";
}

/// An empty text stands for no data at all.
std::string query(int number, const std::string& text, int room, int fd = 0) {
  // The NUL is shown only when there is text: query(10001, "/p", 4096) ends in "data:raw=/p\0
  // olen:32=4096", while query(10110, "", 512) has nothing after "data:raw=". The last field is
  // the room for the answer.
  return "8 fd:64=" + std::to_string(fd) + " cmd:32=" + std::to_string(number) + " data:raw=" + text +
         (text.empty() ? "" : "\\0") + " olen:32=" + std::to_string(room);
}

// Seconds and nanoseconds of access, write and creation, in that order. All six values differ, so
// swapped fields show up, and 5000000000 does not fit in 32 bits, so a narrowed field does too.
constexpr os_file_times TIMES{{1, 4}, {5000000000, 5}, {3, 6}};

}  // namespace

// Each test gets its own client, by default at version 1.8.2, with a file and a directory already
// open on descriptor 7. The members below are mostly places for answers, and what arrives in them
// is not checked here.
class Requests : public testing::Test, public scripted_client {
 protected:
  // The initial "/w" is input as well: the chdir row reads it as the current directory and sends
  // "/w\tp". That row stands first in its table, before other rows hand the same buffer out for
  // answers.
  char buf[100] = "/w";
  // zbsd_cli_vss_mount takes no size for its output, so it gets a whole path buffer; the request
  // it sends asks for 4097 bytes.
  char path_buf[PL_MAX_PATH];
  os_file_stat stat;
  os_statfs fs;
  os_volume_info volume;
  uint64_t number;
  size_t size;
};

// In the expected texts the first number is the request kind, followed by each attribute as
// name:type=value. Calls by path send no descriptor even when they are given a file or directory
// handle, as the statfs and lstat rows show. Reads and writes have two kinds each: 12 and 13
// without an offset for ZBSD_AT_POSITION, 29 and 30 with one.
TEST_F(Requests, EveryKindCarriesItsAttributesInOrder) {
  // Numbers appear in decimal: 0x110009 is 1114121, 0644 is 420, and a lock length of UINT64_MAX
  // prints as -1 because the field is shown signed. A stream path is a list of strings ended by an
  // empty one, so its inner NULs must survive, and an empty list is refused without a request.
  // Truncating also sends a seek by 0 from the current position. The 65536 in the readdir row is
  // the block size that scripted_client sets.
  expect_sent(
      *this, {
                 {[&] { zbsd_cli_lsblk(cli, buf, sizeof buf); }, {R"(3 param:str=\0)"}},
                 {[&] { zbsd_cli_statfs(file, "/p", &volume); }, {R"(5 path:str=/p\0)"}},
                 {[&] { zbsd_cli_stat(cli, "/p", &stat); }, {R"(7 path:str=/p\0)"}},
                 {[&] { zbsd_cli_lstat(dir, "/p", &stat); }, {R"(28 path:str=/p\0)"}},
                 {[&] { zbsd_cli_setxattr(cli, "/p", "n", "a\0b", 3, 2); },
                  {R"(9 path:str=/p\0 name:str=n\0 flags:32=2 len:32=3 data:raw=a\0b)"}},
                 {[&] { zbsd_cli_close(zbsd_cli_open(cli, "/p", 0x110009)); },
                  {R"(10 path:str=/p\0 mode:64=1114121)", "11 fd:64=7"}},
                 {[&] { (void)zbsd_cli_open(cli, "/p\0X\0n\0", OS_FILE_STREAM_PATH); },
                  {R"(10 path:str=/p\0X\0n\0\0\0 mode:64=524288)"}},
                 {[&] { EXPECT_EQ(zbsd_cli_open(cli, "\0", OS_FILE_STREAM_PATH), nullptr); }, {}},
                 {[&] { (void)zbsd_cli_open2(cli, "/p", 0x15, 0644); }, {R"(25 path:str=/p\0 flag:32=21 mode:32=420)"}},
                 {[&] {
                    (void)zbsd_cli_wopen(cli, "/p", {1, 2, 3, 4, 5});
                  },
                  {R"(24 path:str=/p\0 desire_access:32=1 share_mode:32=2 sec_attrib:str=\0 creat_disp:32=3 )"
                   "flag_attrib:32=4 temp_handle:64=5"}},
                 {[&] { zbsd_cli_read(file, buf, 9, ZBSD_AT_POSITION); }, {"12 fd:64=7 len:32=9"}},
                 {[&] { zbsd_cli_read(file, buf, 9, 5000000000); }, {"29 fd:64=7 len:32=9 offset:64=5000000000"}},
                 {[&] { zbsd_cli_read_raw(file, buf, 9, 1, &size); }, {"29 fd:64=7 len:32=9 offset:64=1"}},
                 {[&] { zbsd_cli_write(file, "", 0, ZBSD_AT_POSITION); }, {"13 fd:64=7 flags:32=0 len:32=0 data:raw="}},
                 {[&] { zbsd_cli_write_raw(file, "zz", 2, 50, 1); },
                  {"30 fd:64=7 flags:32=0 len:32=50 offset:64=1 data:raw=zz"}},
                 {[&] { zbsd_cli_fsync(file); }, {"14 fd:64=7"}},
                 {[&] { zbsd_cli_lseek(file, -3, SEEK_END); }, {"15 fd:64=7 offset:64=-3 mode:64=2"}},
                 {[&] { zbsd_cli_ftruncate(file, 9); }, {"16 fd:64=7 len:64=9", "15 fd:64=7 offset:64=0 mode:64=1"}},
                 {[&] { zbsd_cli_get_length(file); }, {"19 fd:64=7"}},
                 {[&] { zbsd_cli_fstat(file, &stat); }, {"26 fd:64=7"}},
                 {[&] { zbsd_cli_futime(file, &TIMES); },
                  {"27 fd:64=7 time_access:64=1 time_write:64=5000000000 time_create:64=3 time_access_ns:32=4 "
                   "time_write_ns:32=5 time_create_ns:32=6"}},
                 {[&] { zbsd_cli_flock(file, 0x12, 3, UINT64_MAX); }, {"23 fd:64=7 type:32=18 offset:64=3 len:64=-1"}},
                 {[&] { zbsd_cli_closedir(zbsd_cli_opendir2(cli, "/p", "*.c")); },
                  {R"(41 path:str=/p\0 pattern:str=*.c\0)", "43 fd:64=7"}},
                 {[&] { zbsd_cli_readdir(dir); }, {"44 fd:64=7 len:32=65536"}},
             });
}

// These calls share two request kinds and are told apart by a command number: kind 20 carries a
// text only, kind 8 also says how much room there is for an answer. Arguments are joined by tabs,
// so their order is the whole format. Link and symlink put the new name first, the reverse of
// their parameters, and zbsd_cli_pwritex sends its last argument before its second.
TEST_F(Requests, EveryCommandCarriesItsText) {
  // A descriptor that reads differently in hexadecimal.
  file->fd = 0xab;
  // The three times in seconds come first and their nanoseconds follow, unlike TIMES, which keeps
  // each pair together.
  const std::string times = "/p\t1\t5000000000\t3\t4\t5\t6";
  // Most numbers are sent in decimal, so mode 0755 becomes 493, but umask 027 goes out in
  // hexadecimal as 17, and the descriptor inside a hash_start text is "ab" while the fd attribute
  // of the same request is 171. Chdir, readlink and realpath ask for one byte more than the 100 of
  // the buffer, whereas get_settings asks for exactly 100. The xattr reads ask for 65536 however
  // small the caller's buffer is. The 10200 row is written out because it has length 0 and no NUL,
  // which command() cannot express.
  expect_sent(
      *this,
      {
          {[&] { zbsd_cli_chdir(cli, buf, sizeof buf, "p"); }, {query(10007, "/w\tp", 101)}},
          {[&] { zbsd_cli_touch(cli, "/p"); }, {command(10012, "/p")}},
          {[&] { zbsd_cli_mkdir_default(file, "/p"); }, {command(10013, "/p")}},
          {[&] { zbsd_cli_rmdir(cli, "/p"); }, {command(10014, "/p")}},
          {[&] { zbsd_cli_remove(cli, "/a\tb\\c"); }, {command(10015, "/a\tb\\c")}},
          {[&] { zbsd_cli_rename(cli, "/old", "/new", true); }, {command(10016, "/old\t/new\t1")}},
          {[&] { zbsd_cli_path_value(cli, "/p", 3); }, {command(10018, "/p\t3")}},
          {[&] { zbsd_cli_access(cli, "/p", 4); }, {command(10019, "/p\t4")}},
          {[&] { zbsd_cli_mkdir(cli, "/a\nb/c", 0755); }, {command(10020, "/a\nb/c\t493")}},
          {[&] { zbsd_cli_mknod(cli, "/p", 1, 5000000000); }, {command(10021, "/p\t1\t5000000000")}},
          {[&] { zbsd_cli_mkfifo(cli, "/p", 1); }, {command(10022, "/p\t1")}},
          {[&] { zbsd_cli_link(cli, "/old", "/new"); }, {command(10023, "/new\t/old")}},
          {[&] { zbsd_cli_symlink(cli, "../target", "/link"); }, {command(10024, "/link\t../target")}},
          {[&] { zbsd_cli_chmod(cli, "/p", 1); }, {command(10025, "/p\t1")}},
          {[&] { zbsd_cli_lchmod(cli, "/p", 1); }, {command(10026, "/p\t1")}},
          {[&] { zbsd_cli_chown(cli, "/p", 1, UINT32_MAX); }, {command(10027, "/p\t1\t4294967295")}},
          {[&] { zbsd_cli_lchown(cli, "/p", 1, 2); }, {command(10028, "/p\t1\t2")}},
          {[&] { zbsd_cli_utimens(cli, "/p", &TIMES); }, {command(10029, times)}},
          {[&] { zbsd_cli_lutimens(cli, "/p", &TIMES); }, {command(10030, times)}},
          {[&] { zbsd_cli_truncate(cli, "/p", 5000000000); }, {command(10035, "/p\t5000000000")}},
          {[&] { zbsd_cli_rmdir2(cli, "/p", 1); }, {command(10036, "/p\t1")}},
          {[&] { zbsd_cli_remove2(cli, "/p", 0); }, {command(10037, "/p\t0")}},
          {[&] { zbsd_cli_path_op(cli, "/p"); }, {command(10042, "/p")}},
          {[&] { zbsd_cli_fctl_text(file, "t", 1); }, {command(10101, "t\t1", 0xab)}},
          {[&] { zbsd_cli_fchmod(file, 1); }, {command(10102, "1", 0xab)}},
          {[&] { zbsd_cli_fchown(file, 1, 2); }, {command(10103, "1\t2", 0xab)}},
          {[&] { zbsd_cli_set_remove_on_close(file, true); }, {command(10104, "1", 0xab)}},
          {[&] { zbsd_cli_server_op(file); }, {"20 fd:64=0 cmd:32=10200 len:32=0 data:raw="}},

          {[&] { zbsd_cli_get_settings(cli, buf, sizeof buf); }, {query(10, "", 100)}},
          {[&] { zbsd_cli_set_settings(cli, "user=bob"); }, {query(11, "user=bob", 0)}},
          {[&] { zbsd_cli_statvfs(cli, "/p", &fs); }, {query(10001, "/p", 4096)}},
          {[&] { zbsd_cli_readlink(cli, "/p", buf, sizeof buf); }, {query(10002, "/p", 101)}},
          {[&] { zbsd_cli_listxattr(cli, "/p", nullptr, 0); }, {query(10003, "/p", 65536)}},
          {[&] { zbsd_cli_getxattr(cli, "/p", "n", buf, 1); }, {query(10004, "/p\tn", 65536)}},
          {[&] { zbsd_cli_removexattr(cli, "/p", "n"); }, {query(10005, "/p\tn", 0)}},
          {[&] { zbsd_cli_realpath(cli, "/w", "p", buf, sizeof buf); }, {query(10008, "/w\tp", 101)}},
          {[&] { zbsd_cli_umask(cli, 027, nullptr); }, {query(10009, "17", 512)}},
          {[&] { zbsd_cli_seekdir(dir, 5); }, {query(10050, "5", 0, 7)}},
          {[&] { zbsd_cli_disk_scan(cli, buf, 9); }, {query(10100, "--scan", 9)}},
          {[&] { zbsd_cli_disk_report(cli, "d", buf, 9); }, {query(10100, "--smart=on -j -a d", 9)}},
          {[&] { zbsd_cli_disk_test(cli, "long", "d", buf, 9); }, {query(10100, "-t force -t long d", 9)}},
          {[&] { zbsd_cli_disk_test_abort(cli, "d", buf, 9); }, {query(10100, "-X d", 9)}},
          {[&] { zbsd_cli_tool_command(cli, "t", buf, 9); }, {query(10101, "t", 9)}},
          {[&] { zbsd_cli_hash_start(file, 1, 2, 3, "t"); }, {query(10103, "ab\t1\t2\t3\tt", 0, 0xab)}},
          {[&] { zbsd_cli_hash_step(file, -1, 2, buf, 9); }, {query(10104, "-1\t2", 9, 0xab)}},
          {[&] { zbsd_cli_hash_result(file, 1, buf, 9); }, {query(10105, "1", 9, 0xab)}},
          {[&] { zbsd_cli_block_count_start(file, -1, 2, -3, "t"); }, {query(10106, "ab\t-1\t2\t-3\tt", 0, 0xab)}},
          {[&] { zbsd_cli_block_count_step(file, 1, 2, buf, 9); }, {query(10107, "1\t2", 9, 0xab)}},
          {[&] { zbsd_cli_pwritex(file, 1, 2, 3); }, {query(10108, "3\t2", 512, 0xab)}},
          {[&] { zbsd_cli_session_set(file, 1, 2); }, {query(10109, "ab\t1\t2", 0, 0xab)}},
          {[&] { zbsd_cli_hash_limit(cli, &number); }, {query(10110, "", 512)}},
          {[&] { zbsd_cli_vss_mount(cli, "C:\\", path_buf); }, {query(10111, "C:\\", 4097)}},
          {[&] { zbsd_cli_vss_umount(cli); }, {query(10112, "", 0)}},
          {[&] { zbsd_cli_hash_result2(file, buf, 9); }, {query(10113, "", 9, 0xab)}},
          {[&] { zbsd_cli_exchange(cli, "x", 2, buf, 9); }, {query(10114, "x", 9)}},
          {[&] { zbsd_cli_exchange2(cli, "x", 2, buf, 9); }, {query(10115, "x", 9)}},
      });
}

// A tab inside a name would add a field: chmod of "/victim\t511" with 0600 would send
// "/victim\t511\t384", three fields instead of two. Names about to be created are refused for a
// tab or a newline even where the path is the only field, as in mkdir_default. The table above
// shows the other side: remove still sends a path with a tab, and mkdir one with a newline in a
// parent directory.
TEST_F(Requests, ANameThatWouldShiftFieldsOrBreakAListingIsNeverSent) {
  // Calls that return a handle are mapped to 0 or -1, so that one loop can check them all.
  const std::function<int()> calls[] = {
      [&] { return zbsd_cli_chmod(cli, "/victim\t511", 0600); },
      [&] { return zbsd_cli_rename(cli, "/victim\t/stolen", "/b", true); },
      [&] { return zbsd_cli_rename(cli, "/a", "/b\nc", true); },
      [&] { return zbsd_cli_link(cli, "/a", "/b\nc"); },
      [&] { return zbsd_cli_symlink(cli, "a\tb", "/l"); },
      [&] { return zbsd_cli_symlink(cli, "a\nb", "/l"); },
      [&] { return zbsd_cli_mkdir_default(cli, "/a\tb/"); },
      [&] { return zbsd_cli_removexattr(cli, "/p", "user.a\tb"); },
      [&] { return zbsd_cli_setxattr(cli, "/p", "user.a\tb", "", 0, 0); },
      [&] { return zbsd_cli_open2(cli, "/a\nb", PL_O_CREAT, 0) != nullptr ? 0 : -1; },
      [&] { return zbsd_cli_open(cli, "/a\tb", OS_FILE_CREATE) != nullptr ? 0 : -1; },
      [&] { return zbsd_cli_wopen(cli, "/a\tb", {.creat_disp = OS_CREATE_NEW}) != nullptr ? 0 : -1; },
  };
  for (const auto& call : calls) {
    // Every row expects the same code, so without clearing it a call that failed without setting
    // one would pass on the code of the row before.
    verr_info_clear(&err);
    EXPECT_EQ(call(), -1) << &call - calls;
    EXPECT_EQ(err.code, VERR_BAD_ARGUMENT) << &call - calls;
  }
  // Length is a separate refusal with its own code; the check after it covers this call as well as
  // the whole table.
  EXPECT_EQ(zbsd_cli_remove(cli, std::string(20000, 'x').c_str()), -1);
  EXPECT_EQ(err.code, VERR_NAME_TOO_LONG);
  EXPECT_EQ(server.take_texts(), texts{});

  // A handle of a type that the call does not accept must fail by itself, without a client behind
  // it. Asking for the error text of a null handle gives a fixed string.
  zbsd_handle stranger{static_cast<zbsd_handle_type>(9)};
  EXPECT_EQ(zbsd_cli_remove(&stranger, "/p"), -1);
  EXPECT_STREQ(zbsd_cli_get_errstr(nullptr), "invalid handle");
}

// At 1.5.2 the calls fall back to other kinds: stat is 6 instead of 7, fstat 21 instead of 26,
// readdir 42 instead of 44, and futime 22, which has no nanoseconds.
TEST(OldServer, GetsTheFirstGenerationOfKindsAndSeeksInPlaceOfOffsets) {
  scripted_client c{"1.5.2"};
  os_file_stat stat;
  char buf[9];
  // Both results start at values other than the expected ones, so the checks at the end prove that
  // the calls wrote them.
  uint64_t limit = 0;
  bool fixed = true;
  // Requests 12 and 13 carry no offset, so the seek to 100 has to come before them. The last three
  // rows succeed without asking the server anything.
  expect_sent(c, {
                     {[&] { zbsd_cli_stat(c.cli, "/p", &stat); }, {R"(6 path:str=/p\0)"}},
                     {[&] { zbsd_cli_fstat(c.file, &stat); }, {"21 fd:64=7"}},
                     {[&] { zbsd_cli_futime(c.file, &TIMES); },
                      {"22 fd:64=7 time_access:64=1 time_write:64=5000000000 time_create:64=3"}},
                     {[&] { zbsd_cli_readdir(c.dir); }, {"42 fd:64=7 len:32=65536"}},
                     {[&] { zbsd_cli_read(c.file, buf, 9, 100); },
                      {"15 fd:64=7 offset:64=100 mode:64=0", "12 fd:64=7 len:32=9"}},
                     {[&] { zbsd_cli_write(c.file, "x", 1, 100); },
                      {"15 fd:64=7 offset:64=100 mode:64=0", "13 fd:64=7 flags:32=0 len:32=1 data:raw=x"}},
                     {[&] { zbsd_cli_pwritex(c.file, 1, 2, 3); }, {"50 fd:64=7 mode:32=1 len:32=2 offset:64=3"}},
                     {[&] { EXPECT_EQ(zbsd_cli_session_set(c.file, 1, 2), 0); }, {}},
                     {[&] { EXPECT_EQ(zbsd_cli_hash_limit(c.cli, &limit), 0); }, {}},
                     {[&] { EXPECT_EQ(zbsd_cli_readonly_is_fixed(c.cli, &fixed), 0); }, {}},
                 });
  // 1023 is 0x3ff, the value that the gates below let through to hash_start from 1.5.9 on, while
  // 0x400 needs 1.6.3.
  EXPECT_EQ(limit, 1023U);
  EXPECT_FALSE(fixed);
}

TEST_F(Requests, EachGateOpensAtItsVersionAndSendsNothingBelowIt) {
  // One row per gate: the version at which the call must still fail, the one at which it must
  // work, and the call reduced to whether it succeeded. A gate can depend on an argument, so
  // zbsd_cli_open appears with two different flags.
  const struct {
    const char* below;
    const char* since;
    std::function<bool()> call;
  } gates[] = {
      {"", "1.5.2", [&] { return zbsd_cli_pwritex(file, 0, 0, 0) == 0; }},
      {"1.5.8", "1.5.9", [&] { return zbsd_cli_hash_start(file, 0x3ff, 0, 0, "") == 0; }},
      {"1.6.1", "1.6.2", [&] { return zbsd_cli_block_count_start(file, 0, 0, 0, "") == 0; }},
      {"1.6.2", "1.6.3", [&] { return zbsd_cli_hash_start(file, 0x400, 0, 0, "") == 0; }},
      {"1.6.6", "1.6.7", [&] { return zbsd_cli_open(cli, "/p", 0x10000) != nullptr; }},
      {"1.6.6", "1.6.7", [&] { return zbsd_cli_vss_mount(cli, "C:\\", path_buf) == 0; }},
      {"1.6.7", "1.6.8", [&] { return zbsd_cli_hash_result2(file, buf, sizeof buf) >= 0; }},
      {"1.7.7", "1.7.8", [&] { return zbsd_cli_remove2(cli, "/p", 0) == 0; }},
      {"1.7.7", "1.7.8", [&] { return zbsd_cli_rmdir2(cli, "/p", 0) == 0; }},
      {"1.8.1", "1.8.2", [&] { return zbsd_cli_open(cli, "/p", 0x100000) != nullptr; }},
      {"1.8.1", "1.8.2", [&] { return zbsd_cli_log_path(cli) != nullptr; }},
  };
  for (const auto& gate : gates) {
    // Overwriting the version that the client holds lets one connection stand for every server,
    // which works because the calls consult it each time.
    strcpy(cli->server.version, gate.below);
    // Drops what the previous row's successful call sent; otherwise the check for an empty list
    // would see those requests.
    server.take_requests();
    EXPECT_FALSE(gate.call()) << gate.since;
    EXPECT_EQ(err.code, VERR_UNIMPLEMENTED);
    EXPECT_STREQ(err.text, "not supported, please upgrade zbsd to the latest version");
    EXPECT_EQ(server.take_texts(), texts{});
    strcpy(cli->server.version, gate.since);
    EXPECT_TRUE(gate.call()) << gate.since;
  }
}

// Before the first read or write on a file the client sends a command with the time out. If the
// one for reading is refused, the read fails unsent and the next read tries again; a refusal of
// the one for writing is ignored and not repeated.
TEST(WindowsServer, IsToldEachTimeOutOnceAndOnlyItsRefusalOfTheReadOneCounts) {
  scripted_client c{"1.8.2", "plat=[windows]\n"};
  char buf[1];
  const std::string read = "12 fd:64=7 len:32=1";
  const std::string write = "13 fd:64=7 flags:32=0 len:32=0 data:raw=";
  // Both refusals are queued before the rows run: the first meets the read time out of row one,
  // the second the write time out of row two. The rows therefore depend on their order.
  c.server.will_answer({wire::failure(-1, "no"), wire::failure(-1, "no")});
  expect_sent(c, {
                     {[&] { EXPECT_EQ(zbsd_cli_read(c.file, buf, 1, -1), -1); }, {command(10100, "14000", 7)}},
                     {[&] { EXPECT_EQ(zbsd_cli_write(c.file, "", 0, -1), 0); }, {command(10105, "8000", 7), write}},
                     {[&] { zbsd_cli_read(c.file, buf, 1, -1); }, {command(10100, "14000", 7), read}},
                     {[&] { zbsd_cli_read(c.file, buf, 1, -1); }, {read}},
                     {[&] { zbsd_cli_write(c.file, "", 0, -1); }, {write}},
                 });
}
