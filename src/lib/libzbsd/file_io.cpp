// Moves a file's bytes, a block at a time, straight between the caller's buffer and the frame.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "libzbsd/command.h"
#include "libzbsd/connection.h"
#include "libzbsd/file.h"
#include "libzbsd/transport.h"

namespace {

/// The server should give up on a read before the client does, so that its error still arrives.
constexpr int READ_TIMEOUT_MARGIN_MS = 1000;

bool send_read_timeout(zbsd_file* file) {
  if (!file->read_timeout_pending) return true;
  if (zbsd_cli_set_fd_read_timeout(file, file->cli->conn.read_timeout_ms - READ_TIMEOUT_MARGIN_MS) != 0) return false;
  file->read_timeout_pending = false;
  return true;
}

/// A refusal does not stop the write.
void send_write_timeout(zbsd_file* file) {
  if (std::exchange(file->write_timeout_pending, false)) {
    zbsd_cli_set_fd_write_timeout(file, file->cli->write_timeout_ms);
  }
}

/// A server without positional kinds needs a seek.
bool move_to(zbsd_file* file, int64_t offset) {
  if (offset == ZBSD_AT_POSITION) return true;
  if (!file->cli->server.has_pread && zbsd_cli_lseek(file, offset, SEEK_SET) < 0) return false;
  file->offset = offset;
  return true;
}

bool begin_read(zbsd_file* file, int64_t offset) {
  return cli_get_ctx(file) != nullptr && send_read_timeout(file) && move_to(file, offset);
}

bool begin_write(zbsd_file* file, int64_t offset) {
  if (cli_get_ctx(file) == nullptr) return false;
  send_write_timeout(file);
  return move_to(file, offset);
}

/// Runs `request(at, &count)`, for a call that was given `offset`. Answers the count, by which the file has moved on.
template <typename Request>
ssize_t transfer(zbsd_file* file, int64_t offset, const Request& request) {
  const bool positional = offset != ZBSD_AT_POSITION && file->cli->server.has_pread;
  size_t count = 0;
  if (zbsd_cli_set_last_error(file->cli, request(positional ? file->offset : ZBSD_AT_POSITION, &count)) != 0) return -1;
  file->offset = static_cast<int64_t>(static_cast<uint64_t>(file->offset) + count);
  return static_cast<ssize_t>(count);
}

struct progress {
  size_t done;
  bool failed;
};

/// Runs `request(done, chunk, at, &count)` for each block, until one fails or comes back short.
template <typename Request>
progress transfer_blocks(zbsd_file* file, size_t len, int64_t offset, const Request& request) {
  size_t done = 0;
  do {
    const size_t chunk = std::min(len - done, file->cli->block_size);
    const ssize_t count =
        transfer(file, offset, [&](int64_t at, size_t* out) { return request(done, chunk, at, out); });
    if (count < 0) return {.done = done, .failed = true};
    done += count;
    if (static_cast<size_t>(count) < chunk) break;
  } while (done < len);
  return {.done = done, .failed = false};
}

}  // namespace

ssize_t zbsd_cli_read(zbsd_file* file, void* buf, size_t len, int64_t offset) {
  if (!begin_read(file, offset)) return -1;
  const progress read = transfer_blocks(file, len, offset, [&](size_t done, size_t chunk, int64_t at, size_t* got) {
    return cli_read_imp(file->cli, file->fd, static_cast<char*>(buf) + done, chunk, at, got);
  });
  // A short count would pass for the end of the file.
  return read.failed ? -1 : static_cast<ssize_t>(read.done);
}

ssize_t zbsd_cli_write(zbsd_file* file, const void* data, size_t len, int64_t offset) {
  if (!begin_write(file, offset)) return -1;
  const progress write = transfer_blocks(file, len, offset, [&](size_t done, size_t chunk, int64_t at, size_t* count) {
    return cli_write_imp(file->cli, file->fd, {static_cast<const char*>(data) + done, chunk}, false, chunk, at, count);
  });
  return write.failed && write.done == 0 ? -1 : static_cast<ssize_t>(write.done);
}

ssize_t zbsd_cli_read_raw(zbsd_file* file, void* buf, size_t len, int64_t offset, size_t* packed_len) {
  if (!begin_read(file, offset)) return -1;
  return transfer(file, offset, [&](int64_t at, size_t* got) {
    return cli_read_imp(file->cli, file->fd, static_cast<char*>(buf), len, at, got, packed_len);
  });
}

ssize_t zbsd_cli_write_raw(zbsd_file* file, const void* packed, size_t packed_len, size_t len, int64_t offset) {
  if (!begin_write(file, offset)) return -1;
  return transfer(file, offset, [&](int64_t at, size_t* count) {
    return cli_write_imp(file->cli, file->fd, {static_cast<const char*>(packed), packed_len}, true, len, at, count);
  });
}

ssize_t zbsd_cli_pwritex(zbsd_file* file, uint32_t mode, size_t len, int64_t offset) {
  if (!zbsd_cli_require(file, ZBSD_SINCE_PWRITEX)) return -1;
  send_write_timeout(file);

  if (!zbsd_cli_server_is(file, ZBSD_SINCE_PWRITEX_IOCTL2)) {
    size_t count = 0;
    const zbsd_status status = cli_pwritex(file->cli, file->fd, mode, len, offset, &count);
    return zbsd_cli_set_last_error(file->cli, status) == 0 ? static_cast<ssize_t>(count) : -1;
  }
  uint64_t count = 0;
  const zbsd_command_text text{"%" PRId64 "\t%zu", offset, len};
  if (zbsd_cli_query_number(file, ZBSD_IOCTL2_PWRITEX, text, 10, &count) != 0) return -1;
  return count <= len ? static_cast<ssize_t>(count) : zbsd_cli_set_last_error(file->cli, ZBSD_DATA_ERROR);
}
