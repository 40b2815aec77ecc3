// Waiting on one descriptor, whatever its number.
#pragma once

#include <poll.h>

#include "libpal/os/time.h"

/// Waits for POLLIN or POLLOUT, through any signal. Answers 1 when the transfer would not block (which includes its
/// failing), 0 once the deadline has passed, or -1 with errno.
int os_fd_wait(int fd, short events, const os_deadline& deadline);
