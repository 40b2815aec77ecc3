#include "support/ftp_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    case ftp_software::faulty: command = {PYTHON, "-u", ZBUE_SOURCE_DIR "/tests/support/faulty_ftp.py", port}; break;
  }
  process_.emplace(command, std::vector<std::string>{"LC_ALL=C.UTF-8"});
  // A server that cannot start, because it is not installed or refuses its settings, fails the test at once.
  EXPECT_TRUE(wait_until([&] { return loopback_connect(port_) || !process_->running(); }) && process_->running())
      << log();
}

ftp_server::~ftp_server() {
  // Asked politely, so that a forking server takes its children with it.
  process_->signal(SIGTERM);
  process_->wait();
}

std::string ftp_server::url(const std::string& path) const {
  return "ftp://tester:secret@127.0.0.1:" + std::to_string(port_) + path;
}
