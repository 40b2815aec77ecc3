// The binary log of the real program, as outside tools and collectors see it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "libbsv/packet.h"
#include "libbsv/record.h"
#include "libpal/string/bounded.h"
#include "libpal/tframe/app_info.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/mount.h"
#include "support/process.h"

namespace {

// The settings and logs lie in one directory and the mounted files in another, so that reading a
// log does not go through the mount that writes it. Both directories are members and thus outlive
// the mounts that a test holds.
class ProgramLog : public testing::Test {
 protected:
  /// Mounts with these keys in the section "log"; every file operation is logged.
  live_mount mount_with(const std::string& keys, const std::vector<std::string>& arguments = {}) const {
    write_file(dir / "zbue.ini", "[log]\nlevel=dbg\n" + keys);
    std::vector<std::string> all{"-c", dir / "zbue.ini"};
    // The extra arguments come after -c, so a test can add options that compete with the settings
    // in the file.
    all.insert(all.end(), arguments.begin(), arguments.end());
    return live_mount{source.path(), "debug=1", all};
  }

  const temp_dir dir;
  const temp_dir source;
};

// The result does not matter: the names that the tests use do not exist, and the attempt alone
// puts the name into the log.
void look_up(const std::string& path) {
  struct stat ignored {};
  stat(path.c_str(), &ignored);
}

/// The message of the record in a packet, once its session header and origin are checked.
std::string reported_message(std::string packet, pid_t pid) {
  uint8_t* const bytes = reinterpret_cast<uint8_t*>(packet.data());
  const bsv_value_ptr session_schema{bsv_type_open_value(BSV_TYPE_SESSION_BE)};
  const bsv_value_ptr log_schema{bsv_type_open_value(BSV_TYPE_LOG_BE)};
  bsv_session session{};
  bsv_log log{};
  // The order matters, since each step feeds the next: parsing the head fills `session`, whose
  // data the unpacking reads. On failure the caller gets the bytes in hex, which its comparison
  // then prints.
  if (bsv_parse_net_type(bytes, packet.size()) != BSV_TYPE_SESSION_BE ||
      bsv_net_parse_head(bytes, packet.size(), session_schema.get(), &session) != 0 ||
      bsv_log_unpack(session.data, session.data_len, log_schema.get(), &log) != 0) {
    return "unreadable: " + to_hex(packet);
  }
  EXPECT_EQ(session.app_id, 7);
  EXPECT_EQ(session.ver_id, 0x01070602U);
  EXPECT_EQ(session.arch_id, PL_ARCH.id);
  EXPECT_EQ(log.pid, static_cast<uint32_t>(pid));
  EXPECT_EQ(log.level, 2);
  // The return value is a string of its own, so it survives the packet and the schemas, which end
  // here.
  return log.msg;
}

}  // namespace

TEST_F(ProgramLog, CapinfosReadsTheCaptureBeforeAndAfterTrimming) {
  const std::string capture = dir / "log.pcap";
  live_mount mount = mount_with("file_size=16k\nfile=" + capture);
  const auto expect_readable = [&] {
    const run_result result = run_program({"capinfos", "-T", "-r", "-t", "-E", "-c", capture});
    EXPECT_EQ(result.status, 0) << result.output;
    // The last column must not start with 0, so a capture without packets fails as well.
    EXPECT_TRUE(matches(result.output, "\tpcap\tuser1\t[1-9][0-9]*\n$"));
  };

  look_up(mount / "the-first-name");
  // There is no waiting here: the record has to be in the file by the time the lookup returns.
  EXPECT_TRUE(contains(read_file(capture), "the-first-name"));
  expect_readable();

  // These lookups must log more than 16k in total, or nothing would be trimmed and the first name
  // would still be there.
  for (int n = 0; n < 300; ++n) look_up(mount / "a-later-name");
  EXPECT_EQ(mount.unmount(), 0);
  // The file is read after the unmount, so that no later record can change it between the checks.
  const std::string trimmed = read_file(capture);
  EXPECT_LT(trimmed.size(), 16384U);
  EXPECT_FALSE(contains(trimmed, "the-first-name"));
  EXPECT_TRUE(contains(trimmed, "a-later-name"));
  expect_readable();
}

// The file in the settings may exist and hold early records; only the lookups, made once the mount
// is up, must be missing from it.
TEST_F(ProgramLog, ACaptureFileThatTheCommandLineReplacesTakesNoMoreRecords) {
  const std::string capture = dir / "log.pcap";
  const std::string text = dir / "zbue.log";
  live_mount mount = mount_with("file=" + capture, {"-o", text});
  for (int n = 0; n < 20; ++n) look_up(mount / "a-later-name");
  EXPECT_EQ(mount.unmount(), 0) << mount.process().output();
  EXPECT_TRUE(contains(read_file(text), "a-later-name"));
  EXPECT_FALSE(contains(read_file(capture), "a-later-name"));
}

TEST_F(ProgramLog, ACollectorReceivesTheLastLinesAndTheSignalOfACrash) {
  const struct {
    const char* scheme;
    const char* head;
  } cases[] = {{"udp", "bsv\3"}, {"udps", "bsv\7"}};
  for (const auto& [scheme, head] : cases) {
    // The socket is bound before the program starts. Its port goes into the settings, and
    // datagrams wait in its buffer until they are read after the crash.
    const unique_fd collector = loopback_socket(SOCK_DGRAM);
    live_mount mount = mount_with(str_format("bsvlog=%s://127.0.0.1:%u", scheme, local_port(collector.get())));
    const pid_t pid = mount.process().pid();
    look_up(mount / "the-last-name");
    mount.process().signal(SIGSEGV);
    // The program catches the signal and exits with a status of its own, which leaves it time to
    // send what it still holds.
    EXPECT_EQ(mount.wait(), 254);

    const std::string first = receive_some(collector.get());
    EXPECT_EQ(first.substr(0, 4), head);
    EXPECT_TRUE(matches(reported_message(first, pid), "^\\[.*the-last-name.*]$"));
    // This is the second datagram: the signal is reported after the pending lines, so reading them
    // in the other order would fail.
    EXPECT_EQ(reported_message(receive_some(collector.get()), pid), "signo=11 [Segmentation fault]\n");
  }
}
