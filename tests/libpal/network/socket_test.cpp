#include "libpal/network/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "libpal/basic/owner.h"
#include "libpal/memory/alloc.h"
#include "libpal/network/poller.h"
#include "libpal/network/udp.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/scoped.h"

namespace {

os_ipaddr loopback(uint16_t port = 0) {
  os_ipaddr addr{};
  os_ipaddr_set(&addr, "127.0.0.1", port, OS_IPADDR_IPV4);
  return addr;
}

unique_socket bound(uint32_t type, os_ipaddr& addr) {
  unique_socket sock{os_socket_init(type, OS_IPADDR_IPV4)};
  addr = loopback();
  EXPECT_TRUE(os_socket_bind(sock.get(), &addr) && os_socket_local(sock.get(), &addr));
  return sock;
}

struct socket_pair {
  socket_pair() {
    os_socket pair[2]{};
    EXPECT_TRUE(os_socket_pair(OS_SOCKET_TCP, pair));
    near.reset(pair[0]);
    far.reset(pair[1]);
  }
  os_poller_object object() const { return {OS_POLLER_OBJECT_SOCKET, near.get()}; }
  void make_readable() const { EXPECT_EQ(os_socket_send(far.get(), "x", 1), 1); }

  unique_socket near;
  unique_socket far;
};

struct tcp_pair {
  tcp_pair() {
    os_ipaddr addr;
    const unique_socket listener = bound(OS_SOCKET_TCP, addr);
    EXPECT_TRUE(os_socket_listen(listener.get(), 1));
    EXPECT_EQ(os_socket_accept(listener.get(), nullptr), 0);
    EXPECT_GE(os_socket_connect(client.get(), &addr), 0);
    EXPECT_EQ(os_socket_wait(listener.get(), OS_SOCKET_READABLE, -1), OS_SOCKET_READABLE);
    server.reset(os_socket_accept(listener.get(), &client_addr));
    EXPECT_EQ(os_socket_connect(client.get(), &addr), 1);
  }
  void reset_from_server() {
    const linger at_once{.l_onoff = 1};
    setsockopt(os_socket_fd(server.get()), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    server.reset();
  }

  unique_socket client{os_socket_init(OS_SOCKET_TCP, OS_IPADDR_IPV4)};
  unique_socket server;
  os_ipaddr client_addr{};
};

/// Room for descriptors beyond those that a select set holds, while it lives.
struct many_descriptors : scoped_soft_limit {
  many_descriptors() : scoped_soft_limit(RLIMIT_NOFILE, 2048) {}
};

/// Needs many_descriptors.
unique_socket copy_above_the_sets(os_socket sock) {
  return unique_socket{os_socket_from_fd(fcntl(os_socket_fd(sock), F_DUPFD_CLOEXEC, 2000))};
}

/// Stores the events in the object's word.
void note_events(os_poller*, const os_poller_object*, uint32_t events, void* user) {
  *static_cast<uint32_t*>(user) = events;
}

}  // namespace

TEST(Socket, ConnectsAndCarriesBytesWithoutBlocking) {
  const tcp_pair tcp;
  os_ipaddr local;
  ASSERT_TRUE(os_socket_local(tcp.client.get(), &local));
  EXPECT_TRUE(os_ipaddr_is_equal(&local, &tcp.client_addr));

  char head[2] = {};
  char tail[8] = {};
  EXPECT_EQ(os_socket_recv(tcp.server.get(), head, sizeof head), 0);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(os_socket_wait(tcp.server.get(), OS_SOCKET_READABLE | OS_SOCKET_WRITABLE, 0), OS_SOCKET_WRITABLE);

  char words[] = "abcde";
  const iovec out[] = {{words + 3, 2}, {words, 3}};
  const iovec in[] = {{head, sizeof head}, {tail, sizeof tail}};
  EXPECT_EQ(os_socket_sendv(tcp.client.get(), out, 2), 5);
  EXPECT_EQ(os_socket_wait(tcp.server.get(), OS_SOCKET_READABLE, TEST_DEADLINE_MS), OS_SOCKET_READABLE);
  EXPECT_EQ(os_socket_recvv(tcp.server.get(), in, 2), 5);
  EXPECT_STREQ(tail, "abc");
}

TEST(Socket, SetsAndReadsOptions) {
  const tcp_pair tcp;
  const os_socket sock = tcp.server.get();
  bool flag = false;
  EXPECT_TRUE(os_socket_ctrl(sock, OS_SOCKET_CTRL_GET_NODELAY, &flag) && flag);
  EXPECT_TRUE(os_socket_ctrl(sock, OS_SOCKET_CTRL_GET_BLOCK, &flag) && !flag);
  EXPECT_TRUE(os_socket_ctrl(sock, OS_SOCKET_CTRL_SET_BLOCK, 1));
  EXPECT_TRUE(os_socket_ctrl(sock, OS_SOCKET_CTRL_GET_BLOCK, &flag) && flag);
  EXPECT_EQ(fcntl(os_socket_fd(sock), F_GETFD), FD_CLOEXEC);

  // The kernel doubles what it is given.
  int size = 0;
  EXPECT_TRUE(os_socket_ctrl(sock, OS_SOCKET_CTRL_SET_SNDBUF, 10000));
  EXPECT_TRUE(os_socket_ctrl(sock, OS_SOCKET_CTRL_GET_SNDBUF, &size));
  EXPECT_EQ(size, 20000);

  EXPECT_FALSE(os_socket_ctrl(sock, OS_SOCKET_CTRL_GET_SNDBUF, 1));
  EXPECT_FALSE(os_socket_ctrl(sock, OS_SOCKET_CTRL_ADD_MEMBERSHIP, "no group"));
  EXPECT_EQ(os_socket_init(0x401, OS_IPADDR_IPV4), 0);
}

TEST(Socket, AWaitReportsAPendingErrorOfAnyKind) {
  tcp_pair tcp;
  tcp.reset_from_server();
  errno = 0;
  EXPECT_EQ(os_socket_wait(tcp.client.get(), OS_SOCKET_READABLE, TEST_DEADLINE_MS), -1);
  EXPECT_EQ(errno, ECONNRESET);
  EXPECT_EQ(os_socket_send(tcp.client.get(), "x", 1), -1);
}

TEST(Socket, WaitsOnADescriptorBeyondTheSets) {
  const many_descriptors room;
  const socket_pair pair;
  const unique_socket high = copy_above_the_sets(pair.near.get());
  EXPECT_EQ(os_socket_wait(high.get(), OS_SOCKET_READABLE, 10), 0);
  pair.make_readable();
  EXPECT_EQ(os_socket_wait(high.get(), OS_SOCKET_READABLE, TEST_DEADLINE_MS), OS_SOCKET_READABLE);
}

TEST(Socket, MovesAllBytesOrSaysThatThePeerLeft) {
  socket_pair pair;
  const std::string sent = random_bytes(1 << 20);
  std::jthread sender{[&] {
    EXPECT_TRUE(os_socket_send_all(pair.far.get(), sent.data(), sent.size()));
    pair.far.reset();
  }};
  std::string got(sent.size() - 60, '\0');
  EXPECT_TRUE(os_socket_recv_all(pair.near.get(), got.data(), got.size()));
  EXPECT_TRUE(sent.starts_with(got));
  EXPECT_FALSE(os_socket_recv_all(pair.near.get(), got.data(), 100));
}

TEST(Socket, ASignalDuringTheWaitIsNoLostPeer) {
  static std::atomic<int> handled;
  handled = 0;
  const scoped_signal counted{SIGUSR1, [](int) { ++handled; }};
  const socket_pair pair;
  std::atomic<pid_t> receiver_id{0};
  std::atomic<bool> done{false};
  std::jthread receiver{[&] {
    receiver_id = gettid();
    char got[4];
    EXPECT_TRUE(os_socket_recv_all(pair.near.get(), got, sizeof got));
    EXPECT_EQ(std::string(got, sizeof got), "ping");
    done = true;
  }};
  // The kernel names where a thread sleeps: each signal comes while the receiver sleeps in its wait for the data.
  const auto waiting = [&] {
    std::ifstream wchan{"/proc/self/task/" + std::to_string(receiver_id) + "/wchan"};
    std::string where;
    return receiver_id != 0 && wchan >> where && contains(where, "poll");
  };
  const scope_exit answer{[&] { EXPECT_EQ(os_socket_send(pair.far.get(), "ping", 4), 4); }};
  for (int sent = 1; sent <= 3; ++sent) {
    ASSERT_TRUE(wait_until([&] { return done || waiting(); })) << "signal " << sent << ": the receiver never waits";
    ASSERT_FALSE(done) << "the receiver gave up after " << sent - 1 << " signals";
    ASSERT_EQ(pthread_kill(receiver.native_handle(), SIGUSR1), 0);
    ASSERT_TRUE(wait_until([&] { return handled == sent; }));
  }
  EXPECT_FALSE(done);
}

TEST(Socket, DatagramsNameTheirSender) {
  os_ipaddr addr;
  const unique_socket server = bound(OS_SOCKET_UDP, addr);
  const os_socket client = os_udp_open("127.0.0.1", addr.port);
  ASSERT_EQ(os_udp_send(client, "ping", 4), 4);

  char text[8] = {};
  os_ipaddr sender;
  ASSERT_EQ(os_socket_wait(server.get(), OS_SOCKET_READABLE, TEST_DEADLINE_MS), OS_SOCKET_READABLE);
  ASSERT_EQ(os_socket_urecv(server.get(), &sender, text, sizeof text), 4);
  ASSERT_EQ(os_socket_usend(server.get(), &sender, "pong", 4), 4);
  EXPECT_EQ(os_socket_recv(client, text, sizeof text), 4);
  EXPECT_STREQ(text, "pong");
  EXPECT_EQ(os_udp_close(client), 0);
}

TEST(Poller, ReportsWhatWasAskedFor) {
  const os_poller_ptr poller{os_poller_init(nullptr)};
  const socket_pair pair;
  const os_poller_object object = pair.object();
  uint32_t events = 0;
  ASSERT_TRUE(os_poller_insert(poller.get(), &object, OS_POLLER_READ, &events));
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, 10), 0);

  pair.make_readable();
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, 0), 0);
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 1);
  EXPECT_EQ(events, OS_POLLER_READ);

  ASSERT_TRUE(os_poller_modify(poller.get(), &object, OS_POLLER_WRITE | OS_POLLER_ONESHOT, &events));
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 1);
  EXPECT_EQ(events, OS_POLLER_WRITE);
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, 10), 0);

  tcp_pair tcp;
  const os_poller_object broken{OS_POLLER_OBJECT_SOCKET, tcp.client.get()};
  ASSERT_TRUE(os_poller_insert(poller.get(), &broken, OS_POLLER_READ, &events));
  tcp.reset_from_server();
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 1);
  EXPECT_EQ(events, OS_POLLER_READ | OS_POLLER_ERROR);
}

TEST(Poller, AnotherThreadWakesOrKillsTheWait) {
  const os_poller_ptr poller{os_poller_init(nullptr)};
  const std::jthread other{[&] {
    os_poller_spak(poller.get());
    os_poller_kill(poller.get());
  }};
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 0);
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), -1);
}

TEST(Poller, RebuildsABrokenWakePairOrElseFails) {
  const socket_pair watched;
  // A new pair takes the lowest free descriptors, so each wake pair stands where this one stood.
  const os_socket wake_writer = socket_pair{}.near.get();
  const os_poller_ptr poller{os_poller_init(nullptr)};
  const os_poller_object object = watched.object();
  uint32_t events = 0;
  ASSERT_TRUE(os_poller_insert(poller.get(), &object, OS_POLLER_READ, &events));
  const size_t before = open_descriptor_count();

  ASSERT_TRUE(os_socket_kill(wake_writer, OS_SOCKET_KILL_SEND));
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 0);
  EXPECT_EQ(open_descriptor_count(), before);
  os_poller_kill(poller.get());
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, TEST_DEADLINE_MS), -1);

  watched.make_readable();
  ASSERT_TRUE(os_socket_kill(wake_writer, OS_SOCKET_KILL_SEND));
  {
    // No descriptor is left for a new pair.
    const scoped_soft_limit full{RLIMIT_NOFILE, static_cast<rlim_t>(os_socket_fd(wake_writer))};
    EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), -1);
  }
  EXPECT_EQ(events, OS_POLLER_READ);
}

TEST(Poller, SkipsAnObjectThatAnEarlierCallbackRemovedOrReplaced) {
  const socket_pair pairs[3];
  const os_poller_ptr poller{os_poller_init(const_cast<socket_pair*>(pairs))};
  for (const socket_pair& pair : pairs) {
    const os_poller_object object = pair.object();
    ASSERT_TRUE(os_poller_insert(poller.get(), &object, OS_POLLER_READ, nullptr));
    pair.make_readable();
  }
  const os_poller_func remove_the_others = [](os_poller* self, const os_poller_object*, uint32_t, void*) {
    const auto* const all = static_cast<socket_pair*>(os_poller_priv(self));
    const os_poller_object others[] = {all[1].object(), all[2].object()};
    for (const os_poller_object& other : others) os_poller_remove(self, &other);
    EXPECT_TRUE(os_poller_insert(self, &others[1], 0, nullptr));
  };
  EXPECT_EQ(os_poller_wait(poller.get(), remove_the_others, -1), 1);
}

TEST(Poller, TakesASocketAgainButNothingThatItCannotWatch) {
  const many_descriptors room;
  const os_poller_ptr poller{os_poller_init(nullptr)};
  const socket_pair pair;
  const os_poller_object object = pair.object();
  for (int round = 0; round < 2000; ++round)
    ASSERT_TRUE(os_poller_insert(poller.get(), &object, OS_POLLER_READ, nullptr));

  const unique_socket high = copy_above_the_sets(pair.near.get());
  for (const os_poller_object refused : {os_poller_object{OS_POLLER_OBJECT_SOCKET, high.get()},
                                         {OS_POLLER_OBJECT_SOCKET, 0},
                                         {OS_POLLER_OBJECT_PROC, pair.near.get()}}) {
    EXPECT_FALSE(os_poller_insert(poller.get(), &refused, OS_POLLER_READ, nullptr));
    EXPECT_FALSE(os_poller_modify(poller.get(), &refused, OS_POLLER_READ, nullptr));
  }
}

TEST(Poller, LeavesWhatOnePassCannotHoldToTheNext) {
  const many_descriptors room;
  const os_poller_ptr poller{os_poller_init(nullptr)};
  const socket_pair pairs[260];
  uint32_t events = 0;
  for (const socket_pair& pair : pairs) {
    for (const os_socket sock : {pair.near.get(), pair.far.get()}) {
      const os_poller_object object{OS_POLLER_OBJECT_SOCKET, sock};
      ASSERT_TRUE(os_poller_insert(poller.get(), &object, OS_POLLER_WRITE | OS_POLLER_ONESHOT, &events));
    }
  }
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 512);
  EXPECT_EQ(os_poller_wait(poller.get(), note_events, -1), 8);
}

TEST(Poller, FailsWhenItsListCannotBeAllocated) {
  const pl_malloc_table hooks = pl_malloc_hooks;
  pl_malloc_init([](size_t size) { return size >= 1024 * 4 * sizeof(int) ? nullptr : malloc(size); }, realloc, free);
  EXPECT_EQ(os_poller_init(nullptr), nullptr);
  pl_malloc_init(hooks.malloc, hooks.realloc, hooks.free);
}
