// Each process, a daemon as much as its parent, is woken only by its own stop.
#include "zbue/fuse/stop_request.h"

#include <poll.h>

#include "support/process.h"

namespace {

bool is_readable(int fd) {
  pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
  return poll(&wait, 1, 0) == 1;
}

TEST(StopRequest, WakesOnlyTheProcessThatWasStopped) {
  const run_result run = run_forked([] {
    const myfuse_stop_window window;
    const int own = myfuse_stop_fd();
    const run_result fork = run_forked([] { return myfuse_request_stop() && is_readable(myfuse_stop_fd()) ? 0 : 1; });
    if (fork.status != 0) return 1;
    if (is_readable(own) || myfuse_stop_requested()) return 2;
    return myfuse_request_stop() && is_readable(own) && myfuse_stop_requested() ? 0 : 3;
  });
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
