#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <semaphore>
#include <thread>

#include "libnet/tcp.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/thread.h"
#include "libssl/client.h"
#include "libssl/server.h"
#include "support/certificate.h"
#include "support/connection.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/proxies.h"
#include "support/scripted_peer.h"

namespace {

/// An independent server, which answers each line with its reverse.
class openssl_server {
 public:
  explicit openssl_server(const std::string& options = "", uint16_t at_port = free_port(),
                          validity valid = validity::current)
      : port(at_port),
        certificate_{key_kind::rsa, valid},
        process_({"/bin/sh", "-c",
                  "exec openssl s_server -rev -accept 127.0.0.1:" + std::to_string(port) + " -cert " +
                      certificate_.cert_file() + " -key " + certificate_.key_file() + " " + options}) {
    EXPECT_TRUE(process_.wait_for_output("ACCEPT")) << process_.output();
  }

  std::string url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port); }
  bool reports(std::string_view text) const { return process_.wait_for_output(text); }

  const uint16_t port;

 private:
  self_signed_certificate certificate_;
  child_process process_;
};

testing::AssertionResult reverses_lines(test_conn& conn) {
  std::string lines;
  std::string reversed;
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    const std::string line = to_hex(random_bytes(1000, seed));
    lines += line + '\n';
    reversed += std::string{line.rbegin(), line.rend()} + '\n';
  }
  return testing::AssertionResult{conn.write(lines) == std::ssize(lines) && conn.read(reversed.size()) == reversed};
}

/// Our own server, for what only a script can do.
class tls_peer {
 public:
  explicit tls_peer(const std::function<void(test_conn&)>& script)
      : conf_(ssl_srv_conf_new(certificate_.cert_file().c_str(), certificate_.key_file().c_str())),
        peer_([this, script](peer_stream& client) {
          test_conn conn;
          conn.handle.socket = os_socket_from_fd(dup(client.fd()));
          conn.read_timeout_ms = TEST_DEADLINE_MS;
          os_socket_ctrl(conn.handle.socket, OS_SOCKET_CTRL_SET_BLOCK, 0);
          conn.tls = ssl_srv_new(conf_.get(), &conn);
          ASSERT_NE(conn.tls, nullptr);
          script(conn);
        }) {}

  std::string url() const { return peer_.url("tcps") + "?read_timeout=60"; }
  uint16_t port() const { return peer_.port(); }

 private:
  self_signed_certificate certificate_;
  ssl_srv_conf_ptr conf_;
  scripted_peer peer_;
};

/// The record that writing `text` makes, without sending it.
std::string record_of(test_conn& conn, std::string_view text) {
  os_socket pair[2]{};
  EXPECT_TRUE(os_socket_pair(OS_SOCKET_TCP, pair));
  const unique_socket ends[] = {unique_socket{pair[0]}, unique_socket{pair[1]}};
  std::swap(conn.handle.socket, pair[0]);
  conn.write(text);
  std::swap(conn.handle.socket, pair[0]);

  std::string record(4096, '\0');
  record.resize(os_socket_recv(pair[1], record.data(), record.size()));
  return record;
}

std::jthread set_soon(std::atomic<bool>& flag) {
  return std::jthread{[&flag] {
    os_sleep_ms(50);
    flag = true;
  }};
}

void receive_hello(const peer_stream& client) {
  const std::string head = client.receive(5);
  client.receive(static_cast<uint8_t>(head.at(3)) * 256 + static_cast<uint8_t>(head.at(4)));
}

}  // namespace

TEST(Tls, CarriesDataIntactToAnUnverifiedServerUnderEachScheme) {
  const openssl_server server;
  test_conn conn;
  for (const char* scheme : {"tcps", "https", "zbps"}) {
    ASSERT_TRUE(conn.open(server.url(scheme) + "?read_timeout=60"));
    EXPECT_TRUE(reverses_lines(conn));
    net_close(&conn);
  }
  EXPECT_TRUE(server.reports("TLSv1.2"));

  for (const proxy_kind kind : {proxy_kind::http, proxy_kind::socks5}) {
    const proxy_server proxy{kind};
    ASSERT_TRUE(conn.open(server.url("zbps") + "?proxy_url=" + proxy.url()));
    EXPECT_TRUE(reverses_lines(conn));
    net_close(&conn);
  }
}

TEST(Tls, ReachesAServerThatHasOnlyAes256ShaWithOneSuiteOrAll) {
  const openssl_server server{"-cipher AES256-SHA"};
  for (const char* suite : {"aes_256_ecb", static_cast<const char*>(nullptr)}) {
    test_conn conn;
    ASSERT_TRUE(conn.open(server.url("tcp") + "?read_timeout=60"));
    conn.tls = ssl_cli_connect(nullptr, &conn, suite, 0);
    ASSERT_NE(conn.tls, nullptr);
    EXPECT_TRUE(reverses_lines(conn));
  }
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url("tcps") + "?read_timeout=60"));
  EXPECT_TRUE(reverses_lines(conn));
}

TEST(Tls, AcceptsAnExpiredCertificate) {
  const openssl_server server{"", free_port(), validity::expired};
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url("zbps") + "?read_timeout=60"));
  EXPECT_TRUE(reverses_lines(conn));
}

TEST(Tls, TheWebSchemesHaveTheirOwnDefaultPorts) {
  ASSERT_TRUE(enter_private_network());
  const unique_fd plain = loopback_socket(SOCK_STREAM, 80);
  const openssl_server server{"", 443};
  test_conn conn;
  EXPECT_TRUE(conn.open("http://127.0.0.1"));
  net_close(&conn);
  ASSERT_TRUE(conn.open("https://127.0.0.1?read_timeout=60"));
  EXPECT_TRUE(reverses_lines(conn));
}

TEST(Tls, ACancelEndsAReadAndAnAbortAWrite) {
  std::atomic<bool> finished = false;
  const tls_peer server{[&finished](test_conn&) { EXPECT_TRUE(wait_until([&] { return finished.load(); })); }};
  const sock_cli_opt opt{.connect_timeout_ms = TEST_DEADLINE_MS, .buffer_size = 8192};
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url(), &opt));
  conn.read_timeout_ms = 600000;
  net_cancel cancel{};
  conn.cancel = &cancel;
  {
    const std::jthread setter = set_soon(cancel.abort);
    EXPECT_FAILS(conn.read(1), "<error>", ECANCELED);
  }
  {
    const std::jthread setter = set_soon(conn.abort);
    EXPECT_FAILS(conn.write(std::string(32 << 20, 'x')), -1, ECANCELED);
  }
  finished = true;
}

TEST(Tls, OffersOneSuiteOnlyWhileAskedTo) {
  const openssl_server server{"-cipher ECDHE-RSA-AES128-GCM-SHA256:AES256-SHA -serverpref"};
  for (const auto& [suite, chosen] :
       {std::pair{"AES_256_ecb", "Ciphersuite: AES256-SHA"}, {"other", "Ciphersuite: ECDHE"}}) {
    test_conn conn;
    ASSERT_TRUE(conn.open(server.url("tcp") + "?read_timeout=60"));
    conn.tls = ssl_cli_connect(nullptr, &conn, suite, 0);
    ASSERT_NE(conn.tls, nullptr);
    EXPECT_TRUE(reverses_lines(conn));
    EXPECT_TRUE(server.reports(chosen));
  }
}

TEST(Tls, OurServerServesAnIndependentClient) {
  const tls_peer server{[](test_conn& conn) { conn.write("<" + conn.read(5) + ">"); }};
  const run_result client =
      run_shell("printf hello | openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(contains(client.output, "<hello>"));
}

TEST(Tls, OnlyAStreamThatEndsGetsASecondHandshake) {
  const struct {
    const char* name;
    std::function<void(peer_stream&)> answer;
    int connections;
  } cases[] = {
      {"closes", [](peer_stream&) {}, 2},
      {"silent", &peer_stream::wait_for_close, 2},
      {"alert", [](peer_stream& client) { client.send(from_hex("15 0303 0002 02 28")); }, 1},
      {"garbage", [](peer_stream& client) { client.send("220 ready\r\n"); }, 1},
      {"trickles",
       [](peer_stream& client) {
         client.send(from_hex("16 0303 3fff"));
         while (client.send("x")) os_sleep_ms(50);
       },
       2},
      {"floods with warnings",
       [](peer_stream& client) {
         std::string warnings = from_hex("15 0303 0002 01 5a");
         while (warnings.size() < 0x10000) warnings += warnings;
         while (client.send(warnings)) {
         }
       },
       2},
  };
  libssl_init();
  const size_t before = open_descriptor_count();
  for (const auto& row : cases) {
    const scripted_peer peer{[&row](peer_stream& client) {
      receive_hello(client);
      row.answer(client);
    }};
    test_conn conn;
    conn.read_timeout_ms = row.connections == 1 ? TEST_DEADLINE_MS : 300;
    EXPECT_FALSE(conn.open(peer.url("tcps")));
    EXPECT_EQ(conn.failure(), "-1 ssl connection failed");
    EXPECT_TRUE(wait_until([&] { return peer.connection_count() >= row.connections; })) << row.name;
    EXPECT_EQ(peer.connection_count(), row.connections) << row.name;
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(Tls, ACancelEndsAHandshakeWithoutASecondTry) {
  // Connections wait in the queue of a server that never takes them, so each attempt can be counted afterwards.
  const unique_fd silent = loopback_socket(SOCK_STREAM);
  net_cancel cancel{};
  test_conn conn;
  conn.read_timeout_ms = 600000;
  conn.cancel = &cancel;
  const std::jthread setter = set_soon(cancel.abort);
  EXPECT_FALSE(conn.open("tcps://127.0.0.1:" + std::to_string(local_port(silent.get()))));
  EXPECT_EQ(conn.failure(), "-1 ssl connection failed");

  fcntl(silent.get(), F_SETFL, O_NONBLOCK);
  int attempts = 0;
  while (unique_fd{accept(silent.get(), nullptr, nullptr)}) ++attempts;
  EXPECT_EQ(attempts, 1);
}

TEST(Tls, AReadThatTimesOutInsideARecordLosesNothing) {
  const tls_peer server{[](test_conn& conn) {
    const std::string record = record_of(conn, "split in two");
    net_sock_write(&conn, record.data(), 9);
    conn.read(2);
    net_sock_write(&conn, record.data() + 9, record.size() - 9);
    conn.read(1);
  }};
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url()));
  conn.read_timeout_ms = 200;
  EXPECT_EQ(conn.read(12), "");
  conn.read_timeout_ms = TEST_DEADLINE_MS;
  conn.write("go");
  EXPECT_EQ(conn.read(12), "split in two");

  conn.abort = true;
  EXPECT_EQ(conn.read(1), "<error>");
}

TEST(Tls, TheTimeOutCountsSilenceInBothDirections) {
  // Each piece moves well within the time-out, and all of them take several times as long.
  constexpr int TIMEOUT_MS = 300;
  constexpr size_t PIECES = 12;
  constexpr size_t PIECE_SIZE = 50000;
  const std::string bytes = random_bytes(PIECES * PIECE_SIZE);
  std::string received;
  {
    const tls_peer server{[&](test_conn& conn) {
      for (size_t piece = 0; piece < PIECES; ++piece) {
        // A record's head and body apart, too.
        const std::string record = record_of(conn, std::string_view{bytes}.substr(piece * PIECE_SIZE, 100));
        net_sock_write(&conn, record.data(), 3);
        os_sleep_ms(TIMEOUT_MS / 3);
        net_sock_write(&conn, record.data() + 3, record.size() - 3);
        conn.write(std::string_view{bytes}.substr(piece * PIECE_SIZE + 100, PIECE_SIZE - 100));
        os_sleep_ms(TIMEOUT_MS / 3);
      }
      for (size_t piece = 0; piece < PIECES; ++piece) {
        received += conn.read(PIECE_SIZE);
        os_sleep_ms(TIMEOUT_MS / 3);
      }
    }};
    const sock_cli_opt opt{.connect_timeout_ms = TEST_DEADLINE_MS, .buffer_size = 8192};
    test_conn conn;
    ASSERT_TRUE(conn.open(server.url(), &opt));
    conn.read_timeout_ms = TIMEOUT_MS;
    EXPECT_TRUE(conn.read(bytes.size()) == bytes);
    EXPECT_EQ(conn.write(bytes), std::ssize(bytes));
  }
  EXPECT_TRUE(received == bytes);
}

TEST(Tls, APeerThatLeavesGivesWhatItSentAndThenErrors) {
  for (const bool notify : {true, false}) {
    const tls_peer server{[notify](test_conn& conn) {
      conn.write("part");
      if (!notify) sock_shutdown(conn.handle.socket, OS_SOCKET_KILL_BOTH);
    }};
    test_conn conn;
    ASSERT_TRUE(conn.open(server.url()));
    EXPECT_EQ(conn.read(100), "part");
    EXPECT_EQ(conn.read(1), "<error>");
  }
}

TEST(Tls, ADamagedRecordIsAnError) {
  const tls_peer server{[](test_conn& conn) {
    std::string record = record_of(conn, "tampered");
    record.back() ^= 1;
    net_sock_write(&conn, record.data(), record.size());
    conn.read(1);
  }};
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url()));
  EXPECT_EQ(conn.read(8), "<error>");
}

TEST(Tls, AStalledWriteCountsOnlyWhatThePeerGetsAndDoesNotHoldUpTheClose) {
  const std::string sent = random_bytes(8 << 20);
  std::binary_semaphore client_gone{0};
  std::string received;
  ssize_t written = 0;
  {
    const tls_peer server{[&](test_conn& conn) {
      client_gone.acquire();
      received = conn.read(sent.size());
    }};
    const sock_cli_opt opt{.connect_timeout_ms = TEST_DEADLINE_MS, .buffer_size = 8192};
    test_conn conn;
    EXPECT_TRUE(conn.open(server.url(), &opt));
    conn.read_timeout_ms = 1000;
    written = conn.write(sent);
    EXPECT_EQ(conn.write("other bytes"), -1);
    conn.read_timeout_ms = 600000;
    net_close(&conn);
    client_gone.release();
  }
  ASSERT_TRUE(written > 0 && written < std::ssize(sent)) << written;
  EXPECT_GE(std::ssize(received), written);
  EXPECT_TRUE(sent.starts_with(received));
}

TEST(Tls, AFailedSetUpOrHandshakeFreesWhatItMade) {
  static int live_blocks = 0;
  const self_signed_certificate certificate;
  const std::string cert = certificate.cert_file();
  const std::string key = certificate.key_file();
  const ssl_srv_conf_ptr conf{ssl_srv_conf_new(cert.c_str(), key.c_str())};
  ASSERT_NE(conf, nullptr);
  const scripted_peer alert{[](peer_stream& client) {
    receive_hello(client);
    client.send(from_hex("15 0303 0002 02 28"));
  }};
  const scripted_peer closes{receive_hello};
  os_socket pair[2]{};
  ASSERT_TRUE(os_socket_pair(OS_SOCKET_TCP, pair));
  const unique_socket garbage{pair[1]};
  test_conn served;
  served.handle.socket = pair[0];
  served.read_timeout_ms = TEST_DEADLINE_MS;
  ASSERT_EQ(sock_send(garbage.get(), "220 ready\r\n", 11), 11);
  const auto fail_handshakes = [&] {
    for (const scripted_peer* peer : {&alert, &closes}) {
      test_conn conn;
      conn.read_timeout_ms = TEST_DEADLINE_MS;
      EXPECT_FALSE(conn.open(peer->url("tcps")));
    }
  };
  // The log and the shared configuration make what they keep on first use.
  EXPECT_EQ(ssl_srv_conf_new("/missing", key.c_str()), nullptr);
  fail_handshakes();

  const pl_malloc_table hooks = pl_malloc_hooks;
  pl_malloc_init([](size_t size) { return ++live_blocks, malloc(size); }, realloc,
                 [](void* block) { live_blocks -= block != nullptr ? 1 : 0, free(block); });
  EXPECT_EQ(ssl_srv_conf_new(key.c_str(), key.c_str()), nullptr);
  EXPECT_EQ(ssl_srv_conf_new(cert.c_str(), cert.c_str()), nullptr);
  EXPECT_EQ(ssl_srv_new(conf.get(), &served), nullptr);
  fail_handshakes();
  pl_malloc_init(hooks.malloc, hooks.realloc, hooks.free);
  EXPECT_EQ(live_blocks, 0);
}
