#include "libnet/tcp.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <ctime>
#include <thread>

#include "libpal/os/thread.h"
#include "support/connection.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/scripted_peer.h"

namespace {

constexpr int NEVER_MS = 600000;
constexpr size_t MORE_THAN_THE_BUFFERS = 32 << 20;

void stay_silent(peer_stream& client) { client.wait_for_close(); }

std::string loopback_url(uint16_t port) { return "tcp://127.0.0.1:" + std::to_string(port); }

/// A server that accepts nothing, and so reads nothing.
struct deaf_server {
  /// From now on a connect neither completes nor fails.
  void fill_backlog() {
    listen(listener.get(), 0);
    queued = loopback_connect(local_port(listener.get()));
  }

  unique_fd listener = loopback_socket(SOCK_STREAM);
  std::string url = loopback_url(local_port(listener.get()));
  unique_fd queued;
};

std::jthread set_soon(std::atomic<bool>& flag) {
  return std::jthread{[&flag] {
    os_sleep_ms(50);
    flag = true;
  }};
}

bool cancel_at_second_call(void* calls, int timeout_ms) {
  EXPECT_EQ(timeout_ms, NEVER_MS);
  return ++*static_cast<int*>(calls) == 2;
}

}  // namespace

TEST(Tcp, CarriesDataIntactWithoutDelayAndOpensAgain) {
  const scripted_peer peer{&peer_stream::echo};
  test_conn conn;
  for (const char* scheme : {"tcp", "http", "zbp"}) {
    ASSERT_TRUE(conn.open(peer.url(scheme)));
    bool no_delay = false;
    EXPECT_TRUE(os_socket_ctrl(conn.handle.socket, OS_SOCKET_CTRL_GET_NODELAY, &no_delay) && no_delay);
    EXPECT_TRUE(conn.carries_data_intact());
    EXPECT_EQ(net_close(&conn), 0);
  }
}

TEST(Tcp, ReachesAnIpv6ServerThatIpv4DoesNot) {
  ASSERT_TRUE(enter_private_network());
  const unique_socket listener{os_socket_init(OS_SOCKET_TCP, OS_IPADDR_IPV6)};
  os_ipaddr addr{};
  ASSERT_TRUE(os_ipaddr_set(&addr, "::", 4660, OS_IPADDR_IPV6));
  ASSERT_TRUE(os_socket_bind(listener.get(), &addr) && os_socket_listen(listener.get(), 1));

  test_conn conn;
  EXPECT_FALSE(conn.open("tcp://127.0.0.1:4660"));
  ASSERT_TRUE(conn.open("tcp://[::1]:4660?read_timeout=60"));
  char text[OS_IPADDR_CSTR_MAXN];
  ASSERT_TRUE(os_socket_peer(conn.handle.socket, &addr));
  EXPECT_STREQ(os_ipaddr_cstr(&addr, text, sizeof text), "[0000:0000:0000:0000:0000:0000:0000:0001]:4660");

  ASSERT_EQ(os_socket_wait(listener.get(), OS_SOCKET_READABLE, TEST_DEADLINE_MS), OS_SOCKET_READABLE);
  os_ipaddr client{};
  const unique_socket served{os_socket_accept(listener.get(), &client)};
  EXPECT_TRUE(os_socket_local(conn.handle.socket, &addr) && os_ipaddr_is_equal(&addr, &client));
  EXPECT_EQ(sock_send(served.get(), "six", 3), 3);
  EXPECT_EQ(conn.read(3), "six");
}

TEST(Tcp, AFailedOpenSaysWhyAndLeaksNothing) {
  deaf_server full;
  full.fill_backlog();
  const std::string refusing = loopback_url(free_port());
  const struct {
    std::string url;
    const char* failure;
  } cases[] = {
      {"tcp://127.0.0.1:65536", "-2 url syntax error"},
      {"ftp://127.0.0.1:21", "-37 unkouwn protocol"},
      {"HTTP://127.0.0.1", "-37 unkouwn protocol"},
      {"zbp://127.0.0.1", "-2 needs to specify the port"},
      {"tcp://:1", "-2 addrinfo_addr  failed"},
      {refusing, "-461 connection refused"},
      {full.url + "?connect_timeout=1", "-40 connection timeout"},
  };
  const size_t before = open_descriptor_count();
  for (const auto& [url, failure] : cases) {
    test_conn conn;
    EXPECT_FALSE(conn.open(url));
    EXPECT_EQ(conn.failure(), failure) << url;
    EXPECT_EQ(open_descriptor_count(), before) << url;
  }
}

TEST(Tcp, TakesTheReadTimeOutFromItsOwnerOrTheUrl) {
  const deaf_server server;
  const struct {
    int preset;
    const char* query;
    int expected;
  } cases[] = {{0, "", 15000},
               {0, "?read_timeout=600", 600000},
               {0, "?read_timeout=0", 15000},
               {0, "?read_timeout=601", 15000},
               {250, "?read_timeout=2", 250}};
  for (const auto& [preset, query, expected] : cases) {
    test_conn conn;
    conn.read_timeout_ms = preset;
    EXPECT_EQ(net_open_timeout(&conn, (server.url + query).c_str(), 30000), 0);
    EXPECT_EQ(conn.read_timeout_ms, expected) << query;
  }
}

TEST(Tcp, TakesTheConnectTimeOutFromTheUrlOrItsDefault) {
  deaf_server server;
  server.fill_backlog();
  const struct {
    const char* query;
    int expected;
  } cases[] = {
      {"", 6000}, {"?connect_timeout=600", 600000}, {"?connect_timeout=0", 6000}, {"?connect_timeout=601", 6000}};
  for (const auto& [query, expected] : cases) {
    int seen = 0;
    const net_cancel cancel{
        .callback = [](void* seen_ms, int timeout_ms) { return (*static_cast<int*>(seen_ms) = timeout_ms) != 0; },
        .user = &seen};
    test_conn conn;
    conn.cancel = &cancel;
    EXPECT_FALSE(conn.open(server.url + query));
    EXPECT_EQ(conn.failure(), "-14 connection aborted");
    EXPECT_EQ(seen, expected) << query;
  }
}

TEST(Tcp, ALengthOfZeroMovesNothingWhateverTheType) {
  const scripted_peer peer{stay_silent};
  test_conn conn;
  ASSERT_TRUE(conn.open(peer.url() + "?read_timeout=600"));
  char byte = 0;
  EXPECT_EQ(net_read(&conn, &byte, 0), 0);
  EXPECT_EQ(net_write(&conn, &byte, 0), 0);

  net_conn unknown{.type = static_cast<net_type>(7)};
  EXPECT_EQ(net_write(&unknown, &byte, 0), 0);
  EXPECT_EQ(net_write(&unknown, &byte, 1), -1);
  EXPECT_EQ(net_read(&unknown, &byte, 1), -1);
  EXPECT_EQ(net_close(&unknown), -1);
}

TEST(Tcp, APlainConnectDoesNotWait) {
  deaf_server server;
  server.fill_backlog();
  const sock_cli_opt opt{.connect_timeout_ms = NEVER_MS, .buffer_size = 20000, .plain_connect = true};
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url, &opt));
  int size = 0;
  os_socket_ctrl(conn.handle.socket, OS_SOCKET_CTRL_GET_RCVBUF, &size);
  EXPECT_EQ(size, 40000);
}

TEST(Tcp, APeerThatLeavesGivesWhatItSentAndThenErrors) {
  for (const bool reset : {false, true}) {
    const scripted_peer peer{[reset](peer_stream& client) {
      client.receive(2);
      client.send("part");
      client.receive(2);
      if (reset) client.reset();
    }};
    test_conn conn;
    ASSERT_TRUE(conn.open(peer.url() + "?read_timeout=600"));
    conn.write("go");
    EXPECT_EQ(conn.read(2), "pa");
    conn.write("go");
    // A reset that beats the wait is an error at once.
    const std::string rest = conn.read(100);
    if (reset && rest == "<error>") continue;
    EXPECT_EQ(rest, "rt");
    EXPECT_EQ(conn.read(1), "<error>");
    EXPECT_EQ(conn.write("x"), -1);
  }
}

TEST(Tcp, TheTimeOutCountsSilenceAndGivesAShortCountWithoutSpinning) {
  // Each piece comes well within the time-out, and all of them take more than twice as long.
  constexpr int TIMEOUT_MS = 300;
  static constexpr size_t PIECES = 20;
  const scripted_peer trickle{[](peer_stream& client) {
    for (size_t piece = 0; piece < PIECES && client.send("x"); ++piece) os_sleep_ms(40);
    client.wait_for_close();
  }};
  const deaf_server deaf;
  test_conn slow;
  test_conn silent;
  slow.read_timeout_ms = silent.read_timeout_ms = TIMEOUT_MS;
  ASSERT_TRUE(slow.open(trickle.url()) && silent.open(deaf.url));

  EXPECT_EQ(slow.read(PIECES + 5), std::string(PIECES, 'x'));
  const os_deadline not_before{TIMEOUT_MS};
  const std::clock_t cpu_before = std::clock();
  EXPECT_EQ(silent.read(1), "");
  EXPECT_TRUE(not_before.expired());
  EXPECT_LT(std::clock() - cpu_before, CLOCKS_PER_SEC / 10);

  const ssize_t written = silent.write(std::string(MORE_THAN_THE_BUFFERS, 'x'));
  EXPECT_TRUE(written > 0 && written < ssize_t{MORE_THAN_THE_BUFFERS}) << written;
  EXPECT_FALSE(slow.disconnected || silent.disconnected);
}

TEST(Tcp, AWriteToAPeerThatReadsSlowlyButSteadilyIsNeverCut) {
  static constexpr size_t SIZE = 1 << 20;
  static constexpr int BUFFER_SIZE = 16384;
  std::string received;
  {
    const scripted_peer reader{[&received](peer_stream& client) {
      setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &BUFFER_SIZE, sizeof BUFFER_SIZE);
      while (received.size() < SIZE) {
        const std::string piece = client.receive(BUFFER_SIZE);
        if (piece.empty()) return;
        received += piece;
        os_sleep_ms(10);
      }
    }};
    const sock_cli_opt opt{.connect_timeout_ms = TEST_DEADLINE_MS, .buffer_size = BUFFER_SIZE};
    test_conn conn;
    conn.read_timeout_ms = 300;
    ASSERT_TRUE(conn.open(reader.url(), &opt));
    EXPECT_EQ(conn.write(random_bytes(SIZE)), ssize_t{SIZE});
  }
  // The reader has ended by now.
  EXPECT_TRUE(received == random_bytes(SIZE));
}

TEST(Tcp, ACancelEndsAConnect) {
  deaf_server server;
  server.fill_backlog();
  int calls = 0;
  net_cancel by_flag{};
  net_cancel by_callback{.callback = cancel_at_second_call, .user = &calls};
  const std::jthread setter = set_soon(by_flag.abort);
  for (const net_cancel* cancel : {&by_flag, &by_callback}) {
    test_conn conn;
    conn.cancel = cancel;
    EXPECT_FALSE(conn.open(server.url + "?connect_timeout=600"));
    EXPECT_EQ(conn.failure(), "-14 connection aborted");
  }
}

TEST(Tcp, ACancelOrAnAbortEndsARead) {
  const scripted_peer peer{stay_silent};
  int calls = 0;
  net_cancel by_flag{};
  net_cancel by_callback{.callback = cancel_at_second_call, .user = &calls};
  for (net_cancel* cancel : {&by_flag, &by_callback, static_cast<net_cancel*>(nullptr)}) {
    test_conn conn;
    ASSERT_TRUE(conn.open(peer.url() + "?read_timeout=600"));
    conn.cancel = cancel;
    std::jthread setter;
    if (cancel != &by_callback) setter = set_soon(cancel != nullptr ? cancel->abort : conn.abort);
    char byte = 0;
    EXPECT_EQ(net_read(&conn, &byte, 1), -1);
    const int eno = errno;
    EXPECT_EQ(eno, ECANCELED);
  }
}

TEST(Tcp, AnAbortEndsAWrite) {
  const deaf_server server;
  test_conn conn;
  ASSERT_TRUE(conn.open(server.url + "?read_timeout=600"));
  const std::string bytes(MORE_THAN_THE_BUFFERS, 'x');
  const std::jthread setter = set_soon(conn.abort);
  EXPECT_EQ(conn.write(bytes), -1);
  const int eno = errno;
  EXPECT_EQ(eno, ECANCELED);
}

TEST(Tcp, TheSecondTimeOutHoldsForAllButTheFirstByte) {
  const scripted_peer peer{[](peer_stream& client) {
    client.send("abc");
    stay_silent(client);
  }};
  test_conn conn;
  ASSERT_TRUE(conn.open(peer.url() + "?read_timeout=600"));
  char text[10];
  EXPECT_EQ(net_read2(&conn, text, sizeof text, 50), 3);
  EXPECT_EQ(conn.read_timeout_ms, NEVER_MS);
}

TEST(Udp, OpensConnected) {
  const unique_fd server = loopback_socket(SOCK_DGRAM);
  const unique_socket sock{sock_udp_open("127.0.0.1", local_port(server.get()), nullptr)};
  EXPECT_EQ(sock_send(sock.get(), "ping", 4), 4);
  char text[8];
  EXPECT_EQ(recv(server.get(), text, sizeof text, 0), 4);
}

TEST(RoundTrip, ChoosesTheBlockSizeByTheMean) {
  const auto sleep_for = [](void* ms) {
    if (*static_cast<int*>(ms) > 0) os_sleep_ms(*static_cast<int*>(ms));
    return *static_cast<int*>(ms);
  };
  // A busy machine lengthens any probe, so the size is held against the mean that was measured.
  for (int ms : {0, 10, 110}) {
    double mean = -1;
    const int size = net_measure_rtt(sleep_for, &ms, &mean);
    EXPECT_GE(mean, ms);
    EXPECT_EQ(size, mean < 2 ? 2097152 : mean > 100 ? 16384 : 65536) << mean;
  }
  int failing = -1;
  EXPECT_EQ(net_measure_rtt(sleep_for, &failing, nullptr), -1);
}
