// A small zbsd server for the demo, the tests and the benchmark. It is no product: it trusts whoever logs in.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "liblog/log2.h"
#include "libpal/basic/verr.h"
#include "libpal/network/socket.h"
#include "libpwd/account.h"
#include "libssl/server.h"
#include "zbsd-standin/connection.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int BACKLOG = 64;

int fail(const char* what, const char* reason) {
  std::fprintf(stderr, "zbsd-standin: %s: %s\n", what, reason);
  return EXIT_FAILURE;
}

unique_socket listen_on_loopback(uint16_t port, os_ipaddr* bound) {
  unique_socket listener{os_socket_init(OS_SOCKET_TCP, OS_IPADDR_IPV4)};
  if (!listener || !os_ipaddr_set(bound, "127.0.0.1", port, OS_IPADDR_IPV4)) return {};
  os_socket_reuse_addr_port(listener.get());
  const bool listening = os_socket_bind(listener.get(), bound) && os_socket_listen(listener.get(), BACKLOG) &&
                         os_socket_local(listener.get(), bound);
  return listening ? std::move(listener) : unique_socket{};
}

/// From here on the kernel itself keeps every path inside the root, whatever ".." or link it leads through.
bool confine_to(const char* root) {
  tzset();
  // A client sends modes that are masked already.
  umask(0);
  return chroot(root) == 0 && chdir("/") == 0;
}

[[noreturn]] void accept_clients(os_socket listener, const standin_options& options, ssl_srv_conf* tls) {
  for (;;) {
    os_socket_wait(listener, OS_SOCKET_READABLE, -1);
    if (const os_socket client = os_socket_accept(listener, nullptr)) {
      std::thread{serve_connection, client, options, tls}.detach();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<standin_options> options = standin_parse_options(argc, argv);
  if (!options) return EXIT_USAGE;
  log2_set_level(nullptr, LOG2_WARN);

  const libpwd_options account{.user = options->user,
                               .password = options->password,
                               .lockout = {.zbsd_login_fail_count = options->max_failures}};
  if (libpwd_init(&account) != 0) return fail("--user or --password", "too long");

  ssl_srv_conf_ptr tls;
  if (options->tls_cert != nullptr) {
    tls.reset(ssl_srv_conf_new(options->tls_cert, options->tls_key));
    if (!tls) return fail(options->tls_cert, "cannot use this certificate with its key");
  }

  os_socket_init_env();
  os_ipaddr address{};
  const unique_socket listener = listen_on_loopback(options->port, &address);
  if (!listener) return fail("cannot listen", os_errno_str());
  if (!confine_to(options->root)) return fail(options->root, os_errno_str());

  std::printf("listening on 127.0.0.1:%u\n", address.port);
  std::fflush(stdout);
  accept_clients(listener.get(), *options, tls.get());
}
