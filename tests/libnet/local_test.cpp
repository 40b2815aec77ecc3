#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>

#include "libpal/os/name_pipe.h"
#include "libpal/os/serial.h"
#include "libpal/os/time.h"
#include "support/connection.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scripted_peer.h"
#include "support/terminal_pair.h"

using namespace std::string_literals;

namespace {

/// The result, a colon and the line.
std::string next_line(net_conn& conn, size_t size = 100, decltype(net_gets)* gets = net_gets) {
  std::vector<char> line(size, '?');
  const int result = gets(&conn, line.data(), size);
  return std::to_string(result) + ":" + (result >= 0 ? line.data() : "");
}

}  // namespace

TEST(Memory, ReadsBackOneExchangeAtATime) {
  test_conn conn;
  ASSERT_TRUE(conn.open("net://mem?proxy=ignored"));
  conn.write("abc");
  net_printf(&conn, "%d", 1234);
  EXPECT_EQ(conn.read(10), "abc1234");
  EXPECT_EQ(conn.read(10), "");

  conn.write("12345");
  EXPECT_EQ(conn.read(2), "12");
  net_put_nul(&conn);
  EXPECT_EQ(conn.read(10), "\0"s);
  EXPECT_TRUE(conn.carries_data_intact());
  EXPECT_EQ(net_printf(&conn, "%9000s", ""), 8191);
}

TEST(Lines, ReadTheSameFromASocketAndByteByByte) {
  const std::string long_line(700, 'l');
  const std::string stream =
      "a\rbc\r\n\n\r\nnul\0"s + "1234567\n12345678\n" + long_line + "\n" + long_line + "\nx\ny\0rest"s;
  const scripted_peer peer{[&](peer_stream& client) { client.send(stream); }};
  for (const std::string& url : {peer.url(), "net://mem"s}) {
    SCOPED_TRACE(url);
    test_conn conn;
    ASSERT_TRUE(conn.open(url));
    if (conn.type == NET_MEM_TYPE) conn.write(stream);
    for (const char* expected : {"3:abc", "1:", "0:", "3:nul", "7:1234567", "-1:", "-1:"}) {
      EXPECT_EQ(next_line(conn, 8), expected);
    }
    EXPECT_EQ(next_line(conn, 1000), "700:" + long_line);
    EXPECT_EQ(next_line(conn, 8, net_gets_nul), "3:x\ny");
    bool got = false;
    EXPECT_EQ(net_getc(&conn, &got), 'r');
    EXPECT_EQ(next_line(conn), "3:est");
  }
}

TEST(Lines, AnEndlessOneIsGivenUp) {
  const scripted_peer peer{[](peer_stream& client) {
    while (client.send(std::string(4096, 'x'))) {
    }
  }};
  test_conn conn;
  ASSERT_TRUE(conn.open(peer.url() + "?read_timeout=1"));
  EXPECT_EQ(next_line(conn), "-1:");
}

TEST(StandardStreams, CarryLinesAndReportAFailedWrite) {
  const temp_dir dir;
  write_file(dir / "input", "hello\n");
  const run_result child = run_forked([&] {
    dup2(open((dir / "input").c_str(), O_RDONLY), STDIN_FILENO);
    net_conn conn{.type = NET_STDIO_TYPE};
    const std::string first = next_line(conn);
    net_printf(&conn, "%s|%s", first.c_str(), next_line(conn).c_str());
    dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
    return net_write(&conn, "x", 1) == -1 ? 0 : 1;
  });
  EXPECT_EQ(child.output, "5:hello|0:");
  EXPECT_EQ(child.status, 0);
}

TEST(Pipe, ServesOneClientAfterAnotherAndWaitsInBetween) {
  const std::string name = "zbue-test-" + std::to_string(getpid());
  const os_name_pipe_srv_ptr srv{os_name_pipe_srv_open(name.c_str())};
  net_conn server{.type = NET_PIPE_SRV_TYPE, .handle = {.pipe_srv = srv.get()}, .read_timeout_ms = 100};
  EXPECT_EQ(next_line(server), "0:");

  for (int round = 0; round < 2; ++round) {
    std::thread client{[&] {
      const os_name_pipe_cli_ptr cli{os_name_pipe_cli_open(name.c_str())};
      net_conn conn{.type = NET_PIPE_CLI_TYPE, .handle = {.pipe_cli = cli.get()}, .read_timeout_ms = TEST_DEADLINE_MS};
      net_printf(&conn, "ask\n");
      EXPECT_EQ(next_line(conn), "6:answer");
    }};
    server.read_timeout_ms = TEST_DEADLINE_MS;
    EXPECT_EQ(next_line(server), "3:ask");
    net_printf(&server, "answer\n");
    client.join();
    EXPECT_EQ(next_line(server), "0:");

    server.read_timeout_ms = 100;
    const os_deadline not_before{100};
    EXPECT_EQ(next_line(server), "0:");
    EXPECT_TRUE(not_before.expired());
  }
  for (const char* end : {"_0", "_1"}) unlink(("/tmp/" + name + end).c_str());
}

TEST(SerialConnection, CarriesLinesAndLeavesThePortToItsOwner) {
  const terminal_pair line;
  const unique_fd port{os_serial_open(line.path().c_str(), 19200)};
  net_conn near{.type = NET_SERIAL_TYPE, .handle = {.serial_fd = port.get()}, .read_timeout_ms = TEST_DEADLINE_MS};
  net_conn far{.type = NET_SERIAL_TYPE, .handle = {.serial_fd = line.master()}, .read_timeout_ms = TEST_DEADLINE_MS};
  net_printf(&near, "AT\r\n");
  EXPECT_EQ(next_line(far), "2:AT");
  EXPECT_EQ(net_close(&near), -1);
  net_printf(&far, "OK\r\n");
  EXPECT_EQ(next_line(near), "2:OK");
}
