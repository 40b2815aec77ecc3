// The one lock of the log library.
#pragma once

#include "libpal/os/thread.h"

/// Holds the log's lock, which covers every context: they share standard error and the binary log's consumers.
///
/// A thread that is already inside, as an output's callee or as a signal handler, passes without locking again.
/// Lock order: this, then the binary log's consumers, its registry, a reader's filter or queue, and the thread names.
class log_section {
 public:
  log_section();
  log_section(const log_section&) = delete;
  log_section& operator=(const log_section&) = delete;
  ~log_section();

  /// Whether the thread was inside already; the outputs may then be half-way through a change.
  bool nested() const { return nested_; }

 private:
  const os_cancel_guard no_cancel_;
  const bool nested_;
};

template <typename Field>
Field log_locked_copy(const Field& field) {
  const log_section section;
  return field;
}

/// Answers 0, as the setters that end with it do.
template <typename Field, typename Value>
int log_locked_set(Field& field, const Value& value) {
  const log_section section;
  field = value;
  return 0;
}
