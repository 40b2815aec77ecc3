#include "libpal/os/posix/fd_wait.h"

#include <cerrno>

int os_fd_wait(int fd, short events, const os_deadline& deadline) {
  // poll passes over a negative descriptor, and would sit out the time.
  pollfd watched{.fd = fd, .events = events};
  int count = -1;
  if (fd >= 0) {
    while ((count = poll(&watched, 1, deadline.remaining_ms())) < 0 && errno == EINTR) {
    }
  }
  if (fd < 0 || (watched.revents & POLLNVAL) != 0) {
    errno = EBADF;
    return -1;
  }
  return count;
}
