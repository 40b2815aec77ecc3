#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "libnet/conn.h"
#include "libpal/os/name_pipe.h"
#include "libpal/os/time.h"
#include "libpal/string/edit.h"

namespace {

using namespace std::string_view_literals;

constexpr size_t PIECE_SIZE = 256;
/// Some types of connection have no time-out of their own.
constexpr int MIN_SKIP_MS = 1000;

struct line_piece {
  std::string_view text;
  enum { more, terminated, ran_dry, failed } state;
};

/// Reads some of a line, and never a byte of the next. A plain socket can be looked into, which saves a system call for
/// nearly every byte of a long listing.
line_piece read_piece(net_conn* conn, std::span<char> buffer, std::string_view terminators) {
  size_t wanted = 1;
  if (conn->type == NET_TCP_TYPE && conn->tls == nullptr && !conn->disconnected) {
    const ssize_t waiting = os_socket_peek(conn->handle.socket, buffer.data(), buffer.size());
    if (waiting < 0) return {{}, line_piece::failed};
    const std::string_view ahead(buffer.data(), waiting);
    if (!ahead.empty()) wanted = std::min(ahead.find_first_of(terminators), ahead.size() - 1) + 1;
  }

  const ssize_t count = net_read(conn, buffer.data(), wanted);
  if (count <= 0) return {{}, count < 0 ? line_piece::failed : line_piece::ran_dry};
  const std::string_view text(buffer.data(), count);
  if (terminators.find(text.back()) == std::string_view::npos) return {text, line_piece::more};
  return {text.substr(0, count - 1), line_piece::terminated};
}

/// Answers whether the line's end was reached: a peer that never ends its line must not hold the reader for ever.
bool skip_line(net_conn* conn, line_piece piece, std::span<char> buffer, std::string_view terminators) {
  const os_deadline deadline{std::max(conn->read_timeout_ms, MIN_SKIP_MS)};
  while (piece.state == line_piece::more && !deadline.expired()) piece = read_piece(conn, buffer, terminators);
  return piece.state == line_piece::terminated;
}

int read_line(net_conn* conn, std::span<char> line, std::string_view terminators) {
  if (line.empty()) return -1;
  line[0] = '\0';
  if (conn->type == NET_PIPE_SRV_TYPE && !os_name_pipe_srv_connected(conn->handle.pipe_srv, conn->read_timeout_ms)) {
    return errno == ETIMEDOUT ? 0 : -1;
  }

  char buffer[PIECE_SIZE];
  size_t length = 0;
  line_piece piece{};
  do {
    piece = read_piece(conn, buffer, terminators);
    const size_t stored = piece.text.copy(&line[length], line.size() - 1 - length);
    length += stored;
    line[length] = '\0';
    if (stored < piece.text.size()) {
      errno = skip_line(conn, piece, buffer, terminators) ? EMSGSIZE : EPROTO;
      return -1;
    }
  } while (piece.state == line_piece::more);

  if (piece.state == line_piece::failed) return -1;
  if (length == 0) return piece.state == line_piece::terminated ? 1 : 0;
  return std::strlen(str_delchar(line.data(), '\r'));
}

}  // namespace

int net_gets(net_conn* conn, char* line, size_t size) { return read_line(conn, {line, size}, "\n\0"sv); }

int net_gets_nul(net_conn* conn, char* line, size_t size) { return read_line(conn, {line, size}, "\0"sv); }
