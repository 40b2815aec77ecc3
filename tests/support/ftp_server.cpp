#include "support/ftp_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/expect.h"
#include "support/loopback.h"

namespace {

/// Debian's own interpreter is the one that sees Debian's Python packages.
constexpr const char* PYTHON = "/usr/bin/python3";

constexpr const char* PYFTPDLIB_MAIN = R"(
import sys
from pyftpdlib import authorizers, handlers, servers
handler = handlers.FTPHandler
handler.authorizer = authorizers.DummyAuthorizer()
handler.authorizer.add_user("tester", "secret", sys.argv[1], perm="elradfmw")
handler.timeout = handlers.DTPHandler.timeout = int(sys.argv[3])
servers.FTPServer.max_cons_per_ip = int(sys.argv[4])
servers.FTPServer(("127.0.0.1", int(sys.argv[2])), handler).serve_forever(timeout=0.1)
)";

constexpr const char* PROFTPD_SETTINGS = R"(
ServerType standalone
DefaultAddress 127.0.0.1
SocketBindTight on
UseIPv6 off
UseReverseDNS off
DelayTable none
WtmpLog off
User root
Group root
RootLogin on
AuthOrder mod_auth_file.c
RequireValidShell off
UseFtpUsers off
DefaultRoot ~
AllowOverwrite on
AllowStoreRestart on
)";

std::string proftpd_settings(const temp_dir& dir, const std::string& root, uint16_t port, ftp_limits limits) {
  const std::string hash = run_program({"openssl", "passwd", "-1", "secret"}).output;
  write_file(dir / "passwd", "tester:" + hash.substr(0, hash.find('\n')) + ":0:0::" + root + ":/bin/false\n");
  chmod((dir / "passwd").c_str(), S_IRUSR);
  const std::string idle = std::to_string(limits.idle_seconds);
  write_file(dir / "conf", PROFTPD_SETTINGS + ("Port " + std::to_string(port)) + "\nTimeoutIdle " + idle +
                               "\nTimeoutStalled " + idle + "\nMaxClients " + std::to_string(limits.sessions) +
                               "\nScoreboardFile " + (dir / "scores") + "\nPidFile " + (dir / "pid") +
                               "\nAuthUserFile " + (dir / "passwd") + '\n');
  return dir / "conf";
}

/// Unpacked by scripts/setup, since the package cannot be installed beside ProFTPD's.
constexpr const char* VSFTPD = ZBUE_SOURCE_DIR "/.cache/vsftpd/usr/sbin/vsftpd";

/// Anonymous only, as the user "ftp" that ProFTPD's package brings, and in the foreground, without the sandboxes that a
/// container may refuse.
constexpr const char* VSFTPD_SETTINGS = R"(
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
background=NO
anonymous_enable=YES
no_anon_password=YES
local_enable=NO
write_enable=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
syslog_enable=NO
)";

std::string vsftpd_settings(const temp_dir& dir, const std::string& root, uint16_t port, ftp_limits limits) {
  // It chroots into both, and refuses a root that its user could write to.
  mkdir((dir / "empty").c_str(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
  chmod(root.c_str(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
  const std::string idle = std::to_string(limits.idle_seconds);
  write_file(dir / "conf", VSFTPD_SETTINGS + ("listen_port=" + std::to_string(port)) + "\nanon_root=" + root +
                               "\nsecure_chroot_dir=" + (dir / "empty") + "\nidle_session_timeout=" + idle +
                               "\ndata_connection_timeout=" + idle +
                               "\nmax_clients=" + std::to_string(limits.sessions) + '\n');
  return dir / "conf";
}

}  // namespace

ftp_server::ftp_server(ftp_software software, const std::string& root, ftp_limits limits) : port_(free_port()) {
  const std::string port = std::to_string(port_);
  std::vector<std::string> command;
  switch (software) {
    case ftp_software::pyftpdlib:
      command = {PYTHON,
                 "-c",
                 PYFTPDLIB_MAIN,
                 root,
                 port,
                 std::to_string(limits.idle_seconds),
                 std::to_string(limits.sessions)};
      break;
    case ftp_software::proftpd:
      command = {"/usr/sbin/proftpd", "-n", "-c", proftpd_settings(settings_, root, port_, limits)};
      break;
    case ftp_software::vsftpd: command = {VSFTPD, vsftpd_settings(settings_, root, port_, limits)}; break;
    case ftp_software::faulty: command = {PYTHON, "-u", ZBUE_SOURCE_DIR "/tests/support/faulty_ftp.py", port}; break;
  }
  // Sooner than a wait for its port, and with the reason.
  if (access(command[0].c_str(), X_OK) != 0) {
    ADD_FAILURE() << command[0] << " is missing: scripts/setup test brings it";
    return;
  }
  process_.emplace(command, std::vector<std::string>{"LC_ALL=C.UTF-8"});
  // A server that cannot start, because it is not installed or refuses its settings, fails the test at once.
  EXPECT_TRUE(wait_until([&] { return loopback_connect(port_) || !process_->running(); }) && process_->running())
      << log();
}

ftp_server::~ftp_server() {
  if (!process_) return;
  // Asked politely, so that a forking server takes its children with it.
  process_->signal(SIGTERM);
  process_->wait();
}

std::string ftp_server::url(const std::string& path) const {
  return "ftp://tester:secret@127.0.0.1:" + std::to_string(port_) + path;
}
