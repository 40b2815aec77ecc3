// Connecting, the logins, and frames that are pinned by bytes worked out by hand.
#include <sys/socket.h>

#include "libzbsd/recovery.h"
#include "libzbsd/scripted_client.h"
#include "libzbsd/services.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/loopback.h"

namespace {

const std::string REFUSED = "Wrong user or password";

}  // namespace

TEST(Frames, TheProbeAWriteAndTheExitByteForByte) {
  scripted_zbsd server;
  verr_info err{};
  zbsd_cli_ptr cli{zbsd_cli_connect(server.url().c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);
  EXPECT_EQ(to_hex(server.take_requests().at(0).bytes),
            unspaced_hex("5a42 01 01 02000028"
                         "8400000e 0004 75736572 0000           3a00 0000"
                         "84000011 0006 706173737764 00000000   00 000000"));

  const std::string outcome =
      "86000010 0005 6572726e6f 00         00000000"
      "84000011 0009 6572726e6f5f737472 00 00 000000";
  server.will_answer({from_hex("5a42 01 19 0200003c" + outcome + "85000014 0002 6664 00000000 f1f2f3f4f5f6f7f8"),
                      from_hex("5a42 01 1e 02000038" + outcome + "86000010 0003 6c656e 000000 00000005")});
  zbsd_file* const file = zbsd_cli_open2(cli.get(), "/f", PL_O_WRONLY, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zbsd_cli_write(file, "hello", 5, 0x0102030405), 5);
  EXPECT_EQ(to_hex(server.take_requests().at(1).bytes),
            unspaced_hex("5a42 01 1e 02000064"
                         "85000014 0002 6664 00000000          f1f2f3f4f5f6f7f8"
                         "86000010 0005 666c616773 00          00000000"
                         "86000010 0003 6c656e 000000          00000005"
                         "85000018 0006 6f6666736574 00000000  0000000102030405"
                         "83000011 0004 64617461 0000          68656c6c6f 000000"));

  EXPECT_EQ(zbsd_cli_exit(cli.release()), 0);
  std::string last;
  EXPECT_TRUE(wait_until([&] {
    for (const wire::request& request : server.take_requests()) last += to_hex(request.bytes);
    return last.ends_with(unspaced_hex("5a42 01 02 02000004"));
  }));
  EXPECT_TRUE(last.starts_with(unspaced_hex("5a42 01 0b 02000018 85000014 0002 6664 00000000 f1f2f3f4f5f6f7f8")));
}

TEST(Connect, LogsInWithTheDigestWhenTheProbeIsRefusedInVersion1) {
  scripted_zbsd server;
  server.will_answer({wire::failure(1, REFUSED), wire::ok(wire::i32("os_type", 1)), scripted_zbsd::USUAL,
                      scripted_zbsd::USUAL, wire::failure(-1, "cmd unsupported")});
  verr_info err{};
  const zbsd_cli_ptr cli{zbsd_cli_connect((server.url() + "&read_timeout=900&write_timeout=3").c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);

  const std::string ping = "20 fd:64=0 cmd:32=10002 len:32=0 data:raw=";
  EXPECT_EQ(
      server.take_texts(),
      (texts{R"(1 user:str=:\0 passwd:str=\0)", R"(1 user:str=u\0 passwd:str={SHA}GpHWL3ymc5liWkNopqtdSjuqYHM=\0)",
             R"(20 fd:64=0 cmd:32=10001 len:32=5 data:raw=none\0)", R"(4 param:str=\0)", ping, ping, ping}));
  EXPECT_EQ(cli->os_type, 1);
  EXPECT_EQ(cli->conn.read_timeout_ms, 15000);
  EXPECT_EQ(cli->write_timeout_ms, 3000);
}

TEST(Connect, LogsInWithAKeyInAnyOtherVersionAndEnciphersSettingsWithIt) {
  scripted_zbsd server;
  server.will_answer({wire::failure(1, REFUSED, 2), wire::ok(wire::i32("ver", 1) + wire::str("cert", "c0ffee"))});
  verr_info err{};
  const zbsd_cli_ptr cli{zbsd_cli_connect(server.url().c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);
  const texts sent = server.take_texts();
  EXPECT_EQ(sent.at(1), R"(90 user:str=u\0 ver:32=1)");
  EXPECT_EQ(sent.at(2), R"(91 lkey:str=6f00d6b4e721f38790586628b0af2a72d6e4ad1e\0)");
  EXPECT_EQ(cli->protocol_version, 2);

  EXPECT_EQ(zbsd_cli_set_settings(cli.get(), "a=1&user=bob&passwd=new-pw"), 0);
  EXPECT_EQ(zbsd_cli_set_settings(cli.get(), std::string(8182, 'x').c_str()), -1);
  const texts settings = server.take_texts();
  ASSERT_EQ(settings.size(), 1U);
  EXPECT_TRUE(contains(settings[0], "cmd:32=11 data:raw=a=1&user=Bm"));
  EXPECT_TRUE(contains(settings[0], R"(&passwd=CmWgMBwJ\0)"));
}

TEST(Connect, AsksForLz4UnlessTheUrlNamesACodec) {
  for (const char* query : {"", "?pack="}) {
    scripted_zbsd server;
    verr_info err{};
    const std::string url = server.url();
    const zbsd_cli_ptr cli{zbsd_cli_connect((url.substr(0, url.find('?')) + query).c_str(), &err)};
    EXPECT_EQ(server.take_texts().at(1), R"(20 fd:64=0 cmd:32=10001 len:32=4 data:raw=lz4\0)") << query;
  }
}

TEST(Connect, AFailureLeavesItsReasonAndNoDescriptor) {
  const std::string usual = scripted_zbsd::USUAL;
  const struct {
    texts replies;
    const char* codec;
    verrno code;
    const char* text;
  } cases[] = {
      {{wire::failure(1, "probe"), wire::failure(1, REFUSED)}, "none", 1, "Wrong user or password"},
      {{wire::failure(2, "Login failed 3 times")}, "none", 2, "Login failed 3 times"},
      {{"HTTP/1.1 400 Bad Request\r\n"}, "none", VERR_NET_PROTOCOL, "read data content error"},
      {{from_hex("15 0303 0002 02 0a") + scripted_zbsd::HANG_UP},
       "none",
       VERR_NET_PROTOCOL,
       "the server speaks TLS: connect with zbps://"},
      {{scripted_zbsd::HANG_UP},
       "none",
       VERR_NET_RESET,
       "the server closed the connection before it answered: if it speaks TLS, connect with zbps://"},
      {{usual, wire::failure(-37, "no such codec")}, "none", VERR_UNSUPPORTED, "no such codec"},
      {{}, "zip", VERR_FAILURE, "unkown error=-1"},
      {{}, "a-name-of-more-than-15-bytes", VERR_FAILURE, "unkown error=-1"},
      {{usual, usual, usual, wire::failure(-38, "denied")}, "none", VERR_NO_ACCESS, "denied"},
  };
  const size_t descriptors = open_descriptor_count();
  for (const auto& row : cases) {
    scripted_zbsd server;
    server.will_answer(row.replies);
    std::string url = server.url();
    url.replace(url.find("none"), 4, row.codec);
    verr_info err{};
    EXPECT_EQ(zbsd_cli_connect(url.c_str(), &err), nullptr) << row.text;
    EXPECT_EQ(err.code, row.code);
    EXPECT_STREQ(verr_info_msg(&err), row.text);
  }
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST(Connect, AnAtSignInThePathNeverNamesTheServer) {
  scripted_zbsd server;
  verr_info err{};
  EXPECT_TRUE(zbsd_cli_ptr{zbsd_cli_connect(server.url("x/a@127.0.0.1:1").c_str(), &err)}) << verr_info_msg(&err);
}

// Through a proxy, which is told the target: so neither a fixed port nor IPv6 is needed on this machine.
TEST(Connect, AReconnectAsksForTheDefaultPortAndTheIpv6HostToo) {
  scripted_zbsd server;
  std::mutex mutex;
  texts targets;
  const threaded_listener proxy{[&](int client_fd) {
    std::string head;
    for (char c = 0; !head.ends_with("\r\n\r\n") && recv(client_fd, &c, 1, 0) == 1;) head += c;
    {
      const std::lock_guard hold{mutex};
      targets.push_back(head.substr(0, head.find(" HTTP")));
    }
    const unique_fd upstream = loopback_connect(server.port());
    bool open = wire::send_all(client_fd, "HTTP/1.1 200 OK\r\n\r\n");
    for (std::string request; open && !(request = wire::receive(client_fd)).empty();) {
      open = request.starts_with("ZB") && wire::send_all(upstream.get(), request) &&
             wire::send_all(client_fd, wire::receive(upstream.get()));
    }
  }};

  verr_info err{};
  const std::string url = "zbp://u:pw@[::1]/?pack=none&proxy_url=http://127.0.0.1:" + std::to_string(proxy.port());
  const zbsd_cli_ptr cli{zbsd_cli_connect(url.c_str(), &err)};
  ASSERT_TRUE(cli) << verr_info_msg(&err);
  EXPECT_EQ(zbsd_cli_reconnect(cli.get()), 0) << verr_info_msg(&err);
  // The handshake fails, but by then the proxy has been told the port.
  EXPECT_EQ(zbsd_cli_connect(("zbps" + url.substr(3)).c_str(), &err), nullptr);
  const std::lock_guard hold{mutex};
  targets.resize(3);
  EXPECT_EQ(targets, (texts{"CONNECT [::1]:6688", "CONNECT [::1]:6688", "CONNECT [::1]:6686"}));
}
