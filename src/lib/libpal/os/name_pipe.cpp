#include "libpal/os/name_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/posix/fd_wait.h"
#include "libpal/os/thread.h"
#include "libpal/string/bounded.h"

struct os_name_pipe_srv {
  std::string request_path;
  std::string reply_path;
  unique_fd reader;
  unique_fd writer;  ///< Open once a client has connected.
};

struct os_name_pipe_cli {
  unique_fd writer;
  unique_fd reader;
};

namespace {

constexpr mode_t FIFO_MODE = 0666;
constexpr int CONNECT_POLL_MS = 50;

std::string request_path(const char* name) { return str_format("%s/%s_0", os_name_pipe_dir, name); }
std::string reply_path(const char* name) { return str_format("%s/%s_1", os_name_pipe_dir, name); }

/// O_NONBLOCK in `flags` holds for the open alone.
unique_fd open_fifo(const std::string& path, int flags) {
  unique_fd fd(TEMP_FAILURE_RETRY(open(path.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)));
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0 || fcntl(fd.get(), F_SETFL, 0) != 0) return {};
  if (S_ISFIFO(status.st_mode)) return fd;
  errno = EINVAL;
  return {};
}

/// Nothing signals that a FIFO has got a reader, so a wait with a limit has to try again and again.
unique_fd open_when_read(const std::string& path, int timeout_ms) {
  if (timeout_ms < 0) return open_fifo(path, O_WRONLY);

  for (const os_deadline deadline{timeout_ms};; os_sleep_ms(deadline.next_slice_ms(CONNECT_POLL_MS))) {
    unique_fd fd = open_fifo(path, O_WRONLY | O_NONBLOCK);
    if (fd || errno != ENXIO) return fd;
    if (deadline.expired()) break;
  }
  errno = ETIMEDOUT;
  return {};
}

void log_open_error(const char* func, int level, const std::string& path) {
  PL_LOG_AS(func, level | LOG2_F_ERRNO, "open [%s] error: ", path.c_str());
}

ssize_t read_within(int fd, void* data, size_t size, int timeout_ms) {
  const int ready = timeout_ms >= 0 ? os_fd_wait(fd, POLLIN, os_deadline{timeout_ms}) : 1;
  return ready > 0 ? read(fd, data, size) : ready;
}

}  // namespace

os_name_pipe_srv* os_name_pipe_srv_open(const char* name) {
  os_name_pipe_srv* const srv = os_new<os_name_pipe_srv>(os_name_pipe_srv{request_path(name), reply_path(name)});
  if (srv == nullptr) return nullptr;

  // What went wrong here shows when the FIFOs are opened.
  mkfifo(srv->request_path.c_str(), FIFO_MODE);
  mkfifo(srv->reply_path.c_str(), FIFO_MODE);
  return srv;
}

int os_name_pipe_srv_close(os_name_pipe_srv* srv) {
  os_delete(srv);
  return 0;
}

int os_name_pipe_srv_wait_connect(os_name_pipe_srv* srv, int timeout_ms) {
  // A client opens this FIFO before the other, so waiting for the other is enough.
  if (!srv->reader) srv->reader = open_fifo(srv->request_path, O_RDONLY | O_NONBLOCK);
  if (!srv->reader) {
    log_open_error(__func__, LOG2_ERR, srv->request_path);
    return -1;
  }
  srv->writer = open_when_read(srv->reply_path, timeout_ms);
  if (srv->writer) return 0;

  // After a time-out the reader stays open, because a client may be halfway in.
  if (errno != ETIMEDOUT) {
    log_open_error(__func__, LOG2_ERR, srv->reply_path);
    srv->reader.reset();
  }
  return -1;
}

bool os_name_pipe_srv_connected(os_name_pipe_srv* srv, int timeout_ms) {
  return srv->writer || os_name_pipe_srv_wait_connect(srv, timeout_ms) == 0;
}

ssize_t os_name_pipe_srv_read(os_name_pipe_srv* srv, void* data, size_t size, int timeout_ms) {
  const ssize_t count = read_within(srv->reader.get(), data, size, timeout_ms);
  if (count == 0) {
    // A descriptor that has seen its writer leave is ready for ever, whereas a new one waits for the next writer.
    if (unique_fd fresh = open_fifo(srv->request_path, O_RDONLY | O_NONBLOCK)) srv->reader = std::move(fresh);
  }
  return count;
}

ssize_t os_name_pipe_srv_write(os_name_pipe_srv* srv, const void* data, size_t size) {
  return write(srv->writer.get(), data, size);
}

int os_name_pipe_srv_kill(os_name_pipe_srv* /*srv*/) { return -1; }

bool os_name_pipe_srv_is_closed(const os_name_pipe_srv* /*srv*/) { return false; }

os_name_pipe_cli* os_name_pipe_cli_open(const char* name) {
  os_name_pipe_cli cli{.writer = open_fifo(request_path(name), O_WRONLY)};
  if (cli.writer) cli.reader = open_fifo(reply_path(name), O_RDONLY);
  if (cli.reader) return os_new<os_name_pipe_cli>(std::move(cli));

  log_open_error(__func__, LOG2_DBG, cli.writer ? reply_path(name) : request_path(name));
  return nullptr;
}

int os_name_pipe_cli_close(os_name_pipe_cli* cli) {
  os_delete(cli);
  return 0;
}

ssize_t os_name_pipe_cli_read(os_name_pipe_cli* cli, void* data, size_t size, int timeout_ms) {
  return read_within(cli->reader.get(), data, size, timeout_ms);
}

ssize_t os_name_pipe_cli_write(os_name_pipe_cli* cli, const void* data, size_t size) {
  return write(cli->writer.get(), data, size);
}
