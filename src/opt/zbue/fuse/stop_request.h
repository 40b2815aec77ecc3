// Stop signals while a mount is served: the request loop ends, and the process only once the pending bytes are stored.
#pragma once

/// While one lives, a stop signal is taken as a request to end the request loop, on whichever thread it comes.
class myfuse_stop_window {
 public:
  myfuse_stop_window();
  myfuse_stop_window(const myfuse_stop_window&) = delete;
  myfuse_stop_window& operator=(const myfuse_stop_window&) = delete;
  ~myfuse_stop_window();
};

/// For a signal handler. Answers false outside a window: then nothing is pending, and the caller ends the process.
bool myfuse_request_stop();
/// The one question "has a stop been asked" of this process: `stop_flag` of g_app. Once set, it stays set: the process
/// is ending. A fork starts with its parent's answer, and has its own from then on.
bool myfuse_stop_requested();
/// Becomes readable once a stop has been requested in this process; -1 when the system had no descriptor to give. For
/// the thread that mounts.
int myfuse_stop_fd();
