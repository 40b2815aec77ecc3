// What a log context holds. Private to the log library.
#pragma once

#include <atomic>

#include "liblog/bsvnet.h"
#include "liblog/log2.h"
#include "liblog/log_file.h"
#include "liblog/syslog_client.h"
#include "libpal/string/tail_buf.h"

/// What is not atomic is guarded by log_section.
struct log2_ctx {
  std::atomic<int> busy{0};
  std::atomic<int> level{LOG2_DBG};
  std::atomic<log2_hook_fn> hook{nullptr};

  int flags = LOG2_PART_COLOUR | LOG2_PART_FUNC | LOG2_PART_TIME | LOG2_PART_TID;
  int console_level = LOG2_DBG;
  bool console_on = true;
  bool file_on = false;
  bool syslog_on = false;
  log2_line_fn output_cb = nullptr;
  log2_line_fn error_cb = nullptr;

  char recent_text[LOG2_LAST_LINES_SIZE] = {};
  str_tail_buf recent{.buf = recent_text, .size = LOG2_LAST_LINES_SIZE, .used = 0};

  log_file_state file;
  log_syslog_state syslog{.ctx = this};
  log_bsvnet_state bsvnet;
};

/// Whether log2_exit has ended the process-wide context.
bool log2_is_shut_down();

/// The context that a set-up from a configuration configures: the process-wide one, unless a set-up has configured it
/// already; then a new one, and the set-up after that configures the process-wide one again.
log2_ctx* log2_ctx_for_setup();
