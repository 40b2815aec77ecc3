#include "libvfs/drivers/ftp/stream.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "libnet/tcp.h"

namespace {

constexpr int DRAIN_POLL_MS = 10;

int unacknowledged_bytes(os_socket sock) {
  int count = 0;
  return ioctl(os_socket_fd(sock), SIOCOUTQ, &count) == 0 ? count : 0;
}

}  // namespace

ftp_stream::ftp_stream(os_socket connected) {
  conn_.type = NET_TCP_TYPE;
  conn_.handle.socket = connected;
  conn_.read_timeout_ms = FTP_READ_TIMEOUT_MS;
}

std::unique_ptr<ftp_stream> ftp_stream::connect(const char* host, int port, verr_info* err) {
  const sock_cli_opt options{.connect_timeout_ms = FTP_CONNECT_TIMEOUT_MS};
  const os_socket sock = sock_tcp_init(host, port, &options, err);
  return sock != 0 ? std::make_unique<ftp_stream>(sock) : nullptr;
}

std::nullopt_t ftp_stream::fail(verrno reason) {
  failure = reason;
  return std::nullopt;
}

std::optional<size_t> ftp_stream::receive(std::span<char> buffer, const os_deadline& deadline) {
  while (true) {
    errno = 0;
    const ssize_t got = sock_recv(conn_.handle.socket, buffer.data(), buffer.size());
    if (got < 0) return fail(os_verr_get(errno));
    if (got > 0 || errno == 0) return got;
    if (deadline.expired()) return fail(VERR_TIMED_OUT);
    if (os_socket_wait(conn_.handle.socket, OS_SOCKET_READABLE, deadline.remaining_ms()) < 0) {
      return fail(os_verr_get(errno));
    }
  }
}

std::optional<std::string> ftp_stream::read_line(const os_deadline& deadline) {
  size_t end = 0;
  while ((end = unread_.find('\n')) == std::string::npos) {
    if (unread_.size() >= FTP_LINE_SIZE) return fail(VERR_NET_PROTOCOL);
    char chunk[FTP_LINE_SIZE];
    const std::optional<size_t> got = receive(chunk, deadline);
    if (!got || (*got == 0 && unread_.empty())) return std::nullopt;
    // The last line may lack its end.
    unread_ += *got > 0 ? std::string_view{chunk, *got} : "\n";
  }
  std::string line = unread_.substr(0, end);
  unread_.erase(0, end + 1);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::optional<size_t> ftp_stream::read(std::span<char> buffer) {
  size_t filled = 0;
  while (filled < buffer.size()) {
    const std::optional<size_t> got = receive(buffer.subspan(filled), os_deadline{FTP_READ_TIMEOUT_MS});
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

bool ftp_stream::write(std::string_view bytes) {
  // A slow link takes many time-outs for one buffer; only one without any progress is a stall.
  while (!bytes.empty() && failure == VERR_OK) {
    const int queued = unacknowledged_bytes(conn_.handle.socket);
    const ssize_t put = net_sock_write(&conn_, bytes.data(), bytes.size());
    if (put < 0) {
      failure = VERR_NET_RESET;
    } else if (put == 0 && unacknowledged_bytes(conn_.handle.socket) == queued) {
      failure = VERR_TIMED_OUT;
    } else {
      bytes.remove_prefix(put);
    }
  }
  return failure == VERR_OK;
}

bool ftp_stream::drain() {
  const os_socket sock = conn_.handle.socket;
  if (sock_shutdown(sock, OS_SOCKET_KILL_SEND) != 0) failure = VERR_NET_RESET;

  os_deadline stall{FTP_READ_TIMEOUT_MS};
  for (int queued = unacknowledged_bytes(sock); queued > 0 && failure == VERR_OK;) {
    const int ready = os_socket_wait(sock, OS_SOCKET_READABLE, DRAIN_POLL_MS);
    if (ready < 0) failure = VERR_NET_RESET;
    // The server closes its side once it has read to the end.
    if (ready != 0) break;
    if (const int left = unacknowledged_bytes(sock); left < std::exchange(queued, left)) {
      stall = os_deadline{FTP_READ_TIMEOUT_MS};
    } else if (stall.expired()) {
      failure = VERR_TIMED_OUT;
    }
  }
  return failure == VERR_OK;
}

bool ftp_stream::has_news() const {
  return !unread_.empty() || os_socket_wait(conn_.handle.socket, OS_SOCKET_READABLE, 0) != 0;
}

std::string ftp_stream::peer() const {
  os_ipaddr address{};
  char text[OS_IPADDR_CSTR_MAXN];
  const bool known = os_socket_peer(conn_.handle.socket, &address) && os_ipaddr_ip_cstr(&address, text, sizeof text);
  return known ? text : "";
}
