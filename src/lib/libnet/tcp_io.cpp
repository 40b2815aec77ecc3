#include <algorithm>

#include "libnet/local.h"
#include "libnet/tcp.h"
#include "libpal/basic/log.h"

namespace {

/// How long an abort may go unnoticed.
constexpr int READ_SLICE_MS = 300;
constexpr int WRITE_SLICE_MS = 500;

os_deadline deadline_in(int timeout_ms) { return os_deadline{std::max(timeout_ms, 0)}; }

/// How long a transfer may still wait. The connection's time-out counts the silence since bytes last moved, so a stream
/// that keeps moving is never cut; an exchange under a shared time-out must also end within that one.
class wait_budget {
 public:
  explicit wait_budget(const net_conn& conn) : conn_(conn), silence_(deadline_in(conn.read_timeout_ms)) {}

  void moved() { silence_ = deadline_in(conn_.read_timeout_ms); }
  bool expired() const {
    return silence_.expired() || (conn_.shared_timeout != nullptr && conn_.shared_timeout->expired());
  }
  int next_slice_ms(int slice_ms) const {
    const int silence_ms = silence_.next_slice_ms(slice_ms);
    return conn_.shared_timeout != nullptr
               ? std::min(silence_ms, conn_.shared_timeout->deadline().next_slice_ms(slice_ms))
               : silence_ms;
  }

 private:
  const net_conn& conn_;
  os_deadline silence_;
};

ssize_t fail_disconnected(const char* func) {
  PL_LOG_AS(func, LOG2_VERB, "_disconnect!!\n");
  errno = ENOTCONN;
  return -1;
}

ssize_t fail_cancelled() {
  errno = ECANCELED;
  return -1;
}

/// Until `size` bytes have come or, unless `whole`, until any have.
ssize_t read_socket(const char* func, net_conn* conn, void* data, size_t size, bool whole) {
  if (conn->disconnected) return fail_disconnected(func);
  if (conn->shared_timeout != nullptr && conn->shared_timeout->overdue()) return 0;

  wait_budget budget{*conn};
  bool wait_failed = false;
  size_t done = 0;
  while (done < size) {
    errno = 0;
    const ssize_t count = os_socket_recv(conn->handle.socket, static_cast<char*>(data) + done, size - done);
    if (count < 0) {
      PL_LOG_AS(func, LOG2_VERB, "socket_recv error [%d] [%s]\n", errno, os_errno_str());
      return -1;
    }
    done += count;
    if (count > 0 && !whole) break;
    if (count > 0) {
      budget.moved();
      continue;
    }

    conn->disconnected = errno == 0;
    if (conn->disconnected || wait_failed) break;
    if (conn->abort || net_cancel_requested(conn->cancel, conn->read_timeout_ms)) return fail_cancelled();

    // What arrived just ahead of an error is still taken.
    wait_failed = os_socket_wait(conn->handle.socket, OS_SOCKET_READABLE, budget.next_slice_ms(READ_SLICE_MS)) < 0;
    if (wait_failed) PL_LOG_AS(func, LOG2_VERB, "socket_wait error [%d] [%s]\n", errno, os_errno_str());
    if (budget.expired()) break;
  }
  return done;
}

ssize_t write_socket(const char* func, net_conn* conn, const void* data, size_t size, bool whole) {
  if (conn->disconnected) return fail_disconnected(func);

  wait_budget budget{*conn};
  size_t done = 0;
  while (done < size) {
    const ssize_t count = os_socket_send(conn->handle.socket, static_cast<const char*>(data) + done, size - done);
    if (count < 0) {
      PL_LOG_AS(func, LOG2_VERB, "socket_send error [%d] [%s]\n", errno, os_errno_str());
      return -1;
    }
    done += count;
    if (count > 0 && !whole) break;
    if (count > 0) {
      budget.moved();
      continue;
    }

    if (conn->abort) return fail_cancelled();
    if (os_socket_wait(conn->handle.socket, OS_SOCKET_WRITABLE, budget.next_slice_ms(WRITE_SLICE_MS)) < 0) {
      PL_LOG_AS(func, LOG2_VERB, "socket_wait error [%d] [%s]\n", errno, os_errno_str());
      return -1;
    }
    if (budget.expired()) {
      PL_LOG_AS(func, LOG2_VERB, "write timeout");
      break;
    }
  }
  return done;
}

}  // namespace

bool net_cancel_requested(const net_cancel* cancel, int timeout_ms) {
  return cancel != nullptr &&
         (cancel->abort || (cancel->callback != nullptr && cancel->callback(cancel->user, timeout_ms)));
}

net_shared_timeout::net_shared_timeout(net_conn* conn, int timeout_ms)
    : conn_(conn), deadline_(deadline_in(timeout_ms)), last_read_(int64_t{std::max(timeout_ms, 0)} + READ_SLICE_MS) {
  if (conn_->shared_timeout == nullptr) conn_->shared_timeout = this;
}

net_shared_timeout::~net_shared_timeout() {
  if (conn_->shared_timeout == this) conn_->shared_timeout = nullptr;
}

ssize_t net_sock_read(net_conn* conn, void* data, size_t size) {
  if (conn->type == NET_STDIO_TYPE) return net_stdio_read(conn, data, size);
  return read_socket(__func__, conn, data, size, true);
}

ssize_t net_sock_read_some(net_conn* conn, void* data, size_t size) {
  return read_socket(__func__, conn, data, size, false);
}

ssize_t net_sock_write(net_conn* conn, const void* data, size_t size) {
  if (conn->type == NET_STDIO_TYPE) return net_stdio_write(conn, data, size);
  return write_socket(__func__, conn, data, size, true);
}

ssize_t net_sock_write_some(net_conn* conn, const void* data, size_t size) {
  return write_socket(__func__, conn, data, size, false);
}
