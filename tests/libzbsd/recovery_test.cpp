// The steps of a recovery, against a server that answers each as the test wants.
#include "libzbsd/recovery.h"

#include "libzbsd/scripted_client.h"
#include "libzbsd/transport.h"
#include "support/files.h"

namespace {

const std::string& HANG_UP = scripted_zbsd::HANG_UP;
const std::string& USUAL = scripted_zbsd::USUAL;
const std::string PROBE = R"(1 user:str=:\0 passwd:str=\0)";
const std::string WRITE = "30 fd:64=7 flags:32=0 len:32=3 offset:64=0 data:raw=abc";
const std::string WRITTEN = wire::ok(wire::i32("len", 3));

std::string step(int command, int room = 0, const std::string& context = "18446744073709551615") {
  return "8 fd:64=0 cmd:32=" + std::to_string(command) + " data:raw=" + context + "\\0 olen:32=" + std::to_string(room);
}

std::string number(uint64_t value) { return wire::data(std::to_string(value)); }

struct resuming_client : scripted_client {
  resuming_client() {
    server.will_answer({USUAL, number(UINT64_MAX)});
    EXPECT_EQ(zbsd_cli_set_auto_reconnect(cli), 0);
    EXPECT_EQ(server.take_texts(), (texts{step(101, 0, "0"), "8 fd:64=0 cmd:32=102 data:raw= olen:32=4096"}));
    next_index = requests_so_far + 3;
  }

  uint64_t next_index;  ///< By a server's count.
};

}  // namespace

TEST(Recovery, FetchesALostReplyRepeatsALostRequestAndGoesOnFromTheServersCount) {
  resuming_client c;
  // The first reconnect ends in a time-out, which alone allows another attempt.
  c.server.will_answer({HANG_UP, HANG_UP, USUAL, USUAL, number(0), number(c.next_index), WRITTEN, number(5000000000)});
  EXPECT_EQ(zbsd_cli_write(c.file, "abc", 3, 0), 3) << verr_info_msg(&c.err);
  EXPECT_EQ(c.server.take_texts(),
            (texts{WRITE, PROBE, PROBE, step(107), step(106, 4096), step(103, 4096), step(105), step(103, 4096, "0")}));

  c.server.will_answer({HANG_UP, USUAL, USUAL, number(0), number(5000000001), USUAL, WRITTEN});
  EXPECT_EQ(zbsd_cli_write(c.file, "abc", 3, 0), 3) << verr_info_msg(&c.err);
  EXPECT_EQ(c.server.take_texts(),
            (texts{WRITE, PROBE, step(107), step(106, 4096), step(103, 4096), step(104), WRITE, step(103, 4096, "0")}));
  EXPECT_FALSE(zbsd_cli_is_lost(c.cli));
}

TEST(Recovery, GivesThePaddedLengthAsAnyReceiveDoes) {
  resuming_client c;
  c.server.will_answer(
      {HANG_UP, USUAL, USUAL, number(0), number(c.next_index), from_hex("5a420100 02000005 ff000000")});
  size_t len = 0;
  ASSERT_EQ(cli_send(c.cli, ZBSD_REQ_FSYNC, {7}), ZBSD_OK);
  ASSERT_EQ(client_recv_response(c.cli, &len), ZBSD_OK);
  EXPECT_EQ(len, 8U);
}

TEST(Recovery, NeedsAContextIdThatIsANumberAndNeverRunsForItsOwnCommands) {
  resuming_client c;
  c.server.will_answer({USUAL, wire::data("0x7f")});
  EXPECT_EQ(zbsd_cli_set_auto_reconnect(c.cli), -1);
  EXPECT_FALSE(c.cli->resume.enabled);

  ASSERT_EQ(zbsd_cli_set_auto_reconnect(c.cli), 0);
  c.server.take_requests();
  c.server.will_answer({HANG_UP});
  EXPECT_EQ(zbsd_cli_set_auto_reconnect(c.cli), -1);
  EXPECT_EQ(c.server.take_texts(), texts{step(101, 0, "0")});
}

TEST(Recovery, WhenInDoubtItStopsForGoodAndRepeatsNothing) {
  const struct {
    const char* what;
    texts replies;  ///< From the new probe on. Each is asked for, and nothing after them.
  } cases[] = {
      {"the login is refused", {wire::failure(2, "locked")}},
      {"three time-outs", {HANG_UP, HANG_UP, HANG_UP}},
      {"the context is unknown", {USUAL, wire::failure(-78, "unknown")}},
      {"the context still runs", {USUAL, USUAL, number(1)}},
      {"the counts are far apart", {USUAL, USUAL, number(0), number(2)}},
      {"the new connection is lost too", {USUAL, HANG_UP}},
  };
  for (const auto& row : cases) {
    resuming_client c;
    c.server.will_answer({HANG_UP});
    c.server.will_answer(row.replies);
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(zbsd_cli_write(c.file, "abc", 3, 0), -1) << row.what;
      EXPECT_EQ(c.err.code, VERR_TIMED_OUT) << row.what;
    }
    EXPECT_TRUE(zbsd_cli_is_lost(c.cli)) << row.what;
    EXPECT_EQ(c.server.take_requests().size(), 1 + row.replies.size()) << row.what;
  }
}
