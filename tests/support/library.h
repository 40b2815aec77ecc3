// Process-wide state of the platform library, as a test program finds it at its start: the library down and the log
// up with its defaults.
#pragma once

#include "libpal/basic/log.h"
#include "libpal/tframe/pl_init.h"

/// For a test that changes the process-wide log: gives the next test the log with its defaults again.
class log_restored {
 public:
  log_restored() = default;
  log_restored(const log_restored&) = delete;
  log_restored& operator=(const log_restored&) = delete;
  ~log_restored() {
    log2_exit(nullptr);
    log2_reopen();
  }
};

/// Brings the library up for a test, and takes it down after it.
class library_up {
 public:
  library_up() { pl_init(); }
  library_up(const library_up&) = delete;
  library_up& operator=(const library_up&) = delete;
  ~library_up() {
    pl_exit();
    log2_reopen();
  }
};
