/*
 * Starts tinyproxy or microsocks on a free loopback port and builds the URL that reaches it. The
 * port is picked first, because the URL and the command line are both made from it.
 */
#include "support/proxies.h"

#include "support/expect.h"
#include "support/loopback.h"

namespace {

std::vector<std::string> proxy_command(proxy_kind kind, const temp_dir& dir, const std::string& port,
                                       const std::string& user, const std::string& password) {
  if (kind == proxy_kind::socks5) {
    std::vector<std::string> argv{"microsocks", "-i", "127.0.0.1", "-p", port};
    if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
    return argv;
  }
  std::string conf = "Listen 127.0.0.1\nPort " + port + "\nLogLevel Connect\nTimeout 600\n";
  if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
  write_file(dir / "tinyproxy.conf", conf);
  return {"tinyproxy", "-d", "-c", dir / "tinyproxy.conf"};
}

}  // namespace

// The order of the members matters: dir_ exists before the command writes its configuration there,
// and it outlives process_.
proxy_server::proxy_server(proxy_kind kind, const std::string& user, const std::string& password)
    : port_(free_port()),
      url_((kind == proxy_kind::http ? "http://" : "socks5://") + (user.empty() ? "" : user + ":" + password + "@") +
           "127.0.0.1:" + std::to_string(port_)),
      process_(proxy_command(kind, dir_, std::to_string(port_), user, password)) {
  // A child that dies ends the wait at once instead of at the deadline; the next check then fails
  // with its output.
  EXPECT_TRUE(wait_until([this] { return !process_.running() || loopback_connect(port_); }));
  EXPECT_TRUE(process_.running()) << process_.output();
}

bool proxy_server::wait_for_target(uint16_t target_port) const {
  return process_.wait_for_output(":" + std::to_string(target_port));
}
