// What every operation repeats: timing it, logging it, and turning its outcome into the kernel's answer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>

#include "libpal/basic/log.h"
#include "libvfs/vfs.h"
#include "zbue/fuse/operations.h"

inline bool myfuse_timing() { return (myfuse_debug & MYFUSE_DEBUG_TIMING) != 0; }
inline bool myfuse_detail() { return (myfuse_debug & MYFUSE_DEBUG_DETAIL) != 0; }

/// One request. It holds the volume, so that the heartbeat cannot replace the error between the call and its report.
class op_report {
 public:
  op_report();

  /// Takes the answer of the call: a count, or a negative value for a failure.
  void finish(ssize_t result);

  bool failed() const { return answer_ < 0; }
  /// The count, or the negative errno. A failure is never 0.
  int answer() const { return answer_; }
  verrno code() const { return code_; }

  /// A failure that is part of everyday use: answered, but not logged as an error.
  void expect_failure() { expected_ = true; }
  /// Turns a failure into a success.
  void forgive();

  /// For the log line. Ask for the level first, and once: that stops the clock.
  int level();
  const char* elapsed_text();
  const char* status_text() const;

 private:
  static constexpr size_t ELAPSED_TEXT_SIZE = 128;

  std::unique_lock<std::recursive_mutex> hold_;
  uint64_t ms_;  ///< The start, then the time taken; all ones without timing.
  int answer_ = 0;
  verrno code_ = VERR_OK;
  bool expected_ = false;
  char elapsed_[ELAPSED_TEXT_SIZE];
};

/// Logs an operation's own fields, followed by its time and status.
#define LOG_OP(op, fmt, ...) \
  PL_LOG((op).level(), fmt " time=[%s] eno=%d [%s]", __VA_ARGS__, (op).elapsed_text(), (op).code(), (op).status_text())

/// Warns of an operation that began at `start_ms` and has taken more than 3 s.
void fuse_time_use_check(uint64_t start_ms, const char* path, const char* name);
