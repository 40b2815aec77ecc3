// Reading the terminal key by key, with its settings put back however the process leaves.
#pragma once

/// While one lives, keys arrive at once, unechoed and without raising signals. They nest.
class ledit_raw_mode {
 public:
  ledit_raw_mode();
  ledit_raw_mode(const ledit_raw_mode&) = delete;
  ledit_raw_mode& operator=(const ledit_raw_mode&) = delete;
  ~ledit_raw_mode();
};

inline constexpr int LEDIT_EOF = -1;

/// Flushes standard output and reads one byte in raw mode. Answers LEDIT_EOF when the terminal is gone.
int ledit_getch();

/// After a failed read: answers whether it is worth another try, and then waits for input first. Another program may
/// have left a shared terminal non-blocking.
bool ledit_await_retry(int fd);

/// Stops the job, with the terminal's own settings in force until it is continued.
void ledit_suspend();

/// Whether the window was resized, or the job continued, since the last call.
bool ledit_take_resize();
