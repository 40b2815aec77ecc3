#include "libnet/listener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "libnet/tcp.h"
#include "support/expect.h"
#include "support/loopback.h"
#include "support/scripted_peer.h"

namespace {

struct Listener : testing::Test {
  Listener() { sock_env_init(); }
  ~Listener() override { sock_env_exit(); }
};

/// Two ends: one for the loop, and a blocking one for the test.
struct link_ends {
  os_socket served;
  peer_stream client;
};

link_ends new_link() {
  os_socket pair[2]{};
  EXPECT_TRUE(os_socket_pair(OS_SOCKET_TCP, pair));
  os_socket_ctrl(pair[1], OS_SOCKET_CTRL_SET_BLOCK, 1);
  return {pair[0], peer_stream{unique_fd{os_socket_fd(pair[1])}}};
}

unique_socket listening_socket() {
  unique_socket sock{os_socket_from_fd(loopback_socket(SOCK_STREAM).release())};
  os_socket_ctrl(sock.get(), OS_SOCKET_CTRL_SET_BLOCK, 0);
  return sock;
}

peer_stream connect_to(const unique_socket& listener) {
  return peer_stream{loopback_connect(local_port(os_socket_fd(listener.get())))};
}

/// Echoes one byte, and closes at a 'q' or the end of the stream.
int echo_byte(os_socket sock, uint32_t /*events*/, void* /*user*/) {
  char byte = 0;
  if (sock_recv(sock, &byte, 1) == 1 && byte != 'q') return sock_send(sock, &byte, 1);
  sock_close(sock);
  return -1;
}

bool echoes(const peer_stream& client) { return client.send("e") && client.receive(1) == "e"; }

}  // namespace

TEST_F(Listener, AcceptsAndServesUntilAProcedureFails) {
  const unique_socket listener = listening_socket();
  const sock_ready_fn serve = [](os_socket sock, const os_ipaddr* peer, void*) {
    EXPECT_TRUE(os_ipaddr_ip_is_loopback(peer));
    sock_add_event_proc(sock, OS_POLLER_READ, echo_byte, nullptr);
  };
  ASSERT_NE(sock_add_listener(listener.get(), serve, nullptr), nullptr);

  // Each connection gets the descriptor that the one before it gave up.
  for (int round = 0; round < 5; ++round) {
    const peer_stream client = connect_to(listener);
    EXPECT_TRUE(echoes(client));
    client.send("q");
    EXPECT_EQ(client.wait_for_close(), "");
  }
  sock_env_exit();
}

TEST_F(Listener, StartsWorkersAndReportsUserEvents) {
  const unique_socket listener = listening_socket();
  sock_add_worker_listener(listener.get(), "greeter", [](os_socket sock) {
    sock_send(sock, "hi", 2);
    return sock_close(sock);
  });
  EXPECT_EQ(connect_to(listener).wait_for_close(), "hi");

  const link_ends link = new_link();
  const unique_socket served{link.served};
  sock_add_user_event(
      link.served, [](os_socket sock, const os_ipaddr*, void*) { echo_byte(sock, 0, nullptr); }, nullptr);
  EXPECT_TRUE(echoes(link.client));
  sock_env_exit();
}

TEST_F(Listener, ItsOwnThreadCannotStopIt) {
  const link_ends link = new_link();
  const unique_socket served{link.served};
  static std::atomic<int> answer{1};
  sock_add_user_event(
      link.served,
      [](os_socket sock, const os_ipaddr*, void*) {
        answer = sock_env_exit();
        echo_byte(sock, 0, nullptr);
      },
      nullptr);
  EXPECT_TRUE(echoes(link.client));
  EXPECT_EQ(answer, -1);
  EXPECT_TRUE(echoes(link.client));
}

TEST_F(Listener, ManyThreadsRegisterAndDeleteDuringTraffic) {
  std::vector<std::jthread> threads;
  for (int index = 0; index < 4; ++index) {
    threads.emplace_back([] {
      for (int round = 0; round < 50; ++round) {
        const link_ends link = new_link();
        const unique_socket served{link.served};
        sock_event* const event = sock_add_event_proc(link.served, OS_POLLER_READ, echo_byte, nullptr);
        ASSERT_TRUE(echoes(link.client));

        sock_del_event_proc(event);
        char byte = 0;
        link.client.send("m");
        EXPECT_EQ(sock_recv(link.served, &byte, 1), 1);
      }
    });
  }
}

TEST_F(Listener, TheSweepClosesIdleConnectionsByTheirOwnLimit) {
  const unique_socket listener = listening_socket();
  sock_add_listener(
      listener.get(), [](os_socket sock, const os_ipaddr*, void*) { sock_close(sock); }, nullptr);
  const link_ends silent = new_link();
  const link_ends used = new_link();
  for (const link_ends* link : {&silent, &used}) sock_add_event_proc(link->served, OS_POLLER_READ, echo_byte, nullptr);
  ASSERT_TRUE(echoes(used.client));

  std::atomic<int> rounds = 0;
  sock_env_param param{.new_idle_ms = 1,
                       .periodic = [](void* count) { ++*static_cast<std::atomic<int>*>(count); },
                       .periodic_arg = &rounds};
  const auto is_closed = [](const link_ends& link) {
    char byte = 0;
    return recv(link.client.fd(), &byte, 1, MSG_DONTWAIT) == 0;
  };
  sock_env_set_param(&param);
  EXPECT_TRUE(wait_until([&] { return is_closed(silent) && rounds > 0; }));
  EXPECT_TRUE(echoes(used.client));

  param.used_idle_ms = 1;
  sock_env_set_param(&param);
  EXPECT_TRUE(wait_until([&] { return is_closed(used); }));
  EXPECT_TRUE(connect_to(listener).fd() >= 0);
  sock_env_exit();
}

TEST(ListenerLife, RefusesWhileStoppedAndStartsAgain) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(sock_env_exit(), 0);
    const link_ends refused = new_link();
    EXPECT_EQ(sock_add_event_proc(refused.served, OS_POLLER_READ, echo_byte, nullptr), nullptr);
    EXPECT_FALSE(refused.client.send("x"));

    sock_env_init();
    const link_ends link = new_link();
    const unique_socket served{link.served};
    sock_add_event_proc(link.served, OS_POLLER_READ, echo_byte, nullptr);
    EXPECT_TRUE(echoes(link.client));
    libnet_exit();
  }
}
