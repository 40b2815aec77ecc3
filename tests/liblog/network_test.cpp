// Syslog and the binary network log, as a listener on loopback receives them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libbsv/packet.h"
#include "libbsv/record.h"
#include "liblog/log2.h"
#include "liblog/syslog_line.h"
#include "libpal/string/bounded.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

std::string url_of(const char* scheme, const unique_fd& listener) {
  return str_format("%s://127.0.0.1:%u", scheme, local_port(listener.get()));
}

void start_syslog(const std::string& url) {
  log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 0);
  ASSERT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_SYSLOG_URL, url.c_str()), 0);
  log2_ioctl(nullptr, LOG2_IOCTL_SYSLOG_ON, 1);
}

/// What follows the priority and the date in one syslog line, which must have that priority and end in a NUL.
std::string syslog_body(const std::string& line, int priority) {
  char host[33] = "";
  gethostname(host, sizeof host - 1);
  const std::string head = str_format("^<%d>[A-Z][a-z]{2} [ 0-9]{2} [:0-9]{8} %s ", priority, host);
  EXPECT_TRUE(matches(line, head));
  EXPECT_EQ(line.find('\0'), line.size() - 1);
  return line.substr(line.find(host, line.find('>') + 17) + std::string_view{host}.size() + 1).c_str();
}

std::string from_us(const std::string& message) { return str_format("test[%d]: %s", getpid(), message.c_str()); }

}  // namespace

TEST(Syslog, SendsOneDatagramForEachLineWithoutItsTime) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  start_syslog(url_of("udp", listener));
  log2_set_level(nullptr, LOG2_VERB);
  const struct {
    const char* parts;
    int level, priority;
    std::string message, sent;
  } cases[] = {
      {"time|func", LOG2_ERR, 11, "a", "run(): a\n"},
      {"time_ms", LOG2_NOTI, 13, "b", "b\n"},
      {"", LOG2_VERB, 15, "12:00:00 is lunch", "12:00:00 is lunch\n"},
      {"time", LOG2_WARN, 12, std::string(900, 'x'), std::string(800, 'x')},
  };
  for (const auto& [parts, level, priority, message, sent] : cases) {
    log2_ioctl(nullptr, LOG2_IOCTL_FLAGS_STR, parts);
    PL_LOG_AS("run", level, "%s", message.c_str());
    EXPECT_EQ(syslog_body(receive_some(listener.get()), priority), from_us(sent));
  }
  for (const char* without_time : {"hi", "a line with no time"}) {
    log2_write(nullptr, LOG2_INFO, "test", without_time, -1);
    EXPECT_EQ(syslog_body(receive_some(listener.get()), 14), from_us(without_time));
  }
}

TEST(Syslog, APriorityIsNamedOrNumbered) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  const unique_fd sock{syslog_open("127.0.0.1", std::to_string(local_port(listener.get())).c_str(), SYSLOG_PROTO_UDP)};
  const struct {
    const char* name;
    int priority;
  } cases[] = {{"LOCAL7.Panic", 184}, {"info", 14}, {"24.3", 27}, {"25.3", -1}, {"user.loud", -1}};
  for (const auto& [name, priority] : cases) {
    EXPECT_GT(syslog_write(nullptr, sock.get(), name, nullptr, "m"), 0);
    EXPECT_EQ(syslog_body(receive_some(listener.get()), priority), str_format("<someone>[%d]: m", getpid()));
  }
}

TEST(Syslog, ReconnectsOverTcpWithoutLeakingASocket) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_STREAM);
  const size_t descriptors = open_descriptor_count();
  start_syslog(url_of("tcp", listener));
  log2_ioctl(nullptr, LOG2_IOCTL_FLAGS_STR, "time");
  for (const char* message : {"first\n", "after a reset\n", "and another\n"}) {
    PL_LOG(LOG2_INFO, "%s", message);
    const unique_fd connection{accept(listener.get(), nullptr, nullptr)};
    EXPECT_EQ(syslog_body(receive_some(connection.get()), 14), from_us(message));
    const linger reset{.l_onoff = 1, .l_linger = 0};
    setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  log2_exit(nullptr);
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST(Syslog, AHostThatDoesNotAnswerIsTriedOnceInAWhile) {
  const log_restored restored;
  // A listener whose queue is full lets further connections hang.
  const unique_fd listener = loopback_socket(SOCK_STREAM);
  ASSERT_EQ(listen(listener.get(), 0), 0);
  const unique_fd queued = loopback_connect(local_port(listener.get()));
  const output_capture console;
  const size_t descriptors = open_descriptor_count();

  start_syslog(url_of("tcp", listener));
  for (int n = 0; n < 1000; ++n) PL_LOG(LOG2_INFO, "line");
  EXPECT_TRUE(matches(console.text(), "^failed to connect to 127.0.0.1 port [0-9]+\nsyslog_write tcp:[^\n]* err\n$"));
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST(Syslog, AHostThatStopsReadingDoesNotHoldTheProgramUp) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_STREAM);
  ASSERT_EQ(listen(listener.get(), 0), 0);
  const output_capture console;
  start_syslog(url_of("tcp", listener));
  EXPECT_TRUE(wait_until([&] {
    for (int n = 0; n < 1000; ++n) PL_LOG(LOG2_INFO, "%800s", "");
    return !console.text().empty();
  }));
  EXPECT_TRUE(contains(console.text(), "syslog_write tcp:"));
}

TEST(NetworkLog, AUrlWithoutAPortMeansTheAssignedOne) {
  const log_restored restored;
  ASSERT_TRUE(enter_private_network());
  const unique_fd datagrams = loopback_socket(SOCK_DGRAM, 514);
  const unique_fd streams = loopback_socket(SOCK_STREAM, 601);

  start_syslog("udp://127.0.0.1");
  PL_LOG(LOG2_INFO, "datagram");
  EXPECT_TRUE(contains(receive_some(datagrams.get()), "datagram\n"));

  start_syslog("tcp://127.0.0.1");
  PL_LOG(LOG2_INFO, "stream");
  const unique_fd connection{accept(streams.get(), nullptr, nullptr)};
  EXPECT_TRUE(contains(receive_some(connection.get()), "stream\n"));

  ASSERT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, "udp://127.0.0.1"), 0);
  PL_LOG(LOG2_INFO | LOG2_F_RECORD, "record");
  EXPECT_TRUE(receive_some(datagrams.get()).starts_with("bsv"));
  log2_exit(nullptr);
}

TEST(BsvNet, ThePacketHeldWhileTheSocketOpensSurvivesAnImmediateClose) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  const size_t descriptors = open_descriptor_count();
  for (int round = 0; round < 100; ++round) {
    const bool enciphered = round >= 50;
    log2_ctx_ptr ctx{log2_ctx_new()};
    ASSERT_EQ(log2_ioctl(ctx.get(), LOG2_IOCTL_BSVNET_URL, url_of(enciphered ? "UDPS" : "udp", listener).c_str()), 0);
    PL_LOG(LOG2_ERR | LOG2_F_RECORD, "round %d.", round);
    ctx.reset();
    PL_LOG(LOG2_ERR | LOG2_F_RECORD, "after the close");
    ASSERT_EQ(open_descriptor_count(), descriptors);

    std::string packet = receive_some(listener.get());
    ASSERT_EQ(packet.substr(0, 4), enciphered ? "bsv\7" : "bsv\3");
    ASSERT_EQ(bsv_parse_net_type(reinterpret_cast<uint8_t*>(packet.data()), packet.size()), 6);
    ASSERT_TRUE(contains(packet, str_format("round %d.", round)));
  }
}

TEST(BsvNet, AUrlThatDoesNotParseLeavesTheOpenOutputAlone) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 1);
  ASSERT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, url_of("udp", listener).c_str()), 0);
  const output_capture console;
  EXPECT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, "udp://127.0.0.1:99999"), -1);
  EXPECT_TRUE(contains(console.text(), "url_parserudp://127.0.0.1:99999 failed\n"));
  PL_LOG(LOG2_ERR | LOG2_F_RECORD, "still sent");
  EXPECT_TRUE(contains(receive_some(listener.get()), "still sent"));
  log2_exit(nullptr);
}

TEST(BsvNet, ALineTooLongForAPacketIsCutToFitIt) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  ASSERT_EQ(log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, url_of("udp", listener).c_str()), 0);
  const bsv_value_ptr session_schema{bsv_type_open_value(BSV_TYPE_SESSION_BE)};
  const bsv_value_ptr log_schema{bsv_type_open_value(BSV_TYPE_LOG_BE)};
  for (const size_t size : {size_t{1300}, size_t{1500}, size_t{4000}}) {
    const std::string message = str_format("%zu:", size) + std::string(size, 'x');
    PL_LOG(LOG2_ERR | LOG2_F_RECORD, "%s", message.c_str());
    std::string packet = receive_some(listener.get());
    auto* const bytes = reinterpret_cast<uint8_t*>(packet.data());
    bsv_session session{};
    bsv_log log{};
    ASSERT_EQ(bsv_parse_net_type(bytes, packet.size()), BSV_TYPE_SESSION_BE) << size;
    ASSERT_EQ(bsv_net_parse_head(bytes, packet.size(), session_schema.get(), &session), 0) << size;
    ASSERT_EQ(bsv_log_unpack(session.data, session.data_len, log_schema.get(), &log), 0) << size;
    EXPECT_TRUE(message.starts_with(log.msg)) << size;
    EXPECT_EQ(std::string_view{log.msg}.size() == message.size(), packet.size() < BSV_PACKET_MAX) << size;
  }
  log2_exit(nullptr);
}

TEST(BsvNet, ACrashOrAForkRightAfterOpeningLosesNoReport) {
  const log_restored restored;
  const unique_fd listener = loopback_socket(SOCK_DGRAM);
  const auto report = [] {
    for (const char* message : {"one", "two"}) PL_LOG(LOG2_CRIT | LOG2_F_RECORD, "%s", message);
    _exit(0);
    return 0;
  };
  for (const bool forks : {false, true}) {
    const run_result result = run_forked([&] {
      log2_ioctl(nullptr, LOG2_IOCTL_BSVNET_URL, url_of("udp", listener).c_str());
      if (forks && fork() != 0) _exit(wait(nullptr) > 0 ? 0 : 1);
      return report();
    });
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(contains(receive_some(listener.get()), "one"));
    EXPECT_TRUE(contains(receive_some(listener.get()), "two"));
  }
}
