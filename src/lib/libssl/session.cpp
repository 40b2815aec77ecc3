#include "libssl/session.h"

#include "libnet/tcp.h"
#include "libnet/tls.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libssl/endpoint.h"

// The library asks for what it is missing and asks again for the rest, so each call waits only for some bytes: the
// time-out then counts from the last byte that moved, whatever the size of the record.

int net_bio_recv(void* conn, unsigned char* data, size_t size) {
  return net_sock_read_some(static_cast<net_conn*>(conn), data, size);
}

int net_bio_send(void* conn, const unsigned char* data, size_t size) {
  const ssize_t count = net_sock_write_some(static_cast<net_conn*>(conn), data, size);
  // The library would take a 0 for success, and report the record as written.
  return count != 0 ? count : MBEDTLS_ERR_SSL_WANT_WRITE;
}

ssize_t ssl_recv_proc(net_conn* conn, void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const int count = mbedtls_ssl_read(conn->tls->ssl.get(), static_cast<unsigned char*>(data) + done, size - done);
    if (count > 0) {
      done += count;
      continue;
    }
    if (count < 0) PL_LOG(LOG2_VERB, "mbedtls_ssl_read = %d\n", count);
    if (count == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) conn->disconnected = true;
    // What came intact before the end of the stream is the caller's.
    if (count < 0 || conn->disconnected) return conn->disconnected && done > 0 ? static_cast<ssize_t>(done) : -1;
    // The library answers 0 for a silence as long as the time-out; part of a record may wait in it for the next read.
    break;
  }
  return done;
}

ssize_t ssl_send_proc(net_conn* conn, const void* data, size_t size) {
  tls_session& session = *conn->tls;
  if (session.write_failed) return -1;

  size_t done = 0;
  while (done < size) {
    const int count = mbedtls_ssl_write(session.ssl.get(), static_cast<const unsigned char*>(data) + done, size - done);
    if (count <= 0) {
      PL_LOG(LOG2_VERB, "mbedtls_ssl_write = %d\n", count);
      session.write_failed = true;
      return count == MBEDTLS_ERR_SSL_WANT_WRITE ? static_cast<ssize_t>(done) : -1;
    }
    done += count;
  }
  return done;
}

int ssl_context_free(tls_session* session) {
  if (session == nullptr) return 0;
  const net_shared_timeout no_waiting{session->conn, 0};
  mbedtls_ssl_close_notify(session->ssl.get());
  os_delete(session);
  return 0;
}

int ssl_close(tls_session* session) { return ssl_context_free(session); }
