// Preconditions. A failed one is logged with its text; then the call fails (soft) or the process stops (hard).
#pragma once

/// Logs the stack text at LOG2_ERR.
void pl_dump_stack();

/// Stops the process with a fault signal, so that the crash handler logs and unmounts.
[[noreturn]] void pl_assert_stop();

[[gnu::cold]] void pl_assert_log(const char* tag, const char* file, int line, const char* func, const char* text);

/// Soft assertion. Answers whether `condition` holds: `if (!PL_VERIFY(data != nullptr, "data")) return -1;`
#define PL_VERIFY(condition, text) \
  ((condition) || (pl_assert_log(PL_LOG_TAG, __FILE__, __LINE__, __func__, (text)), pl_dump_stack(), false))

/// Hard assertion, for programming errors that no input can cause.
#define PL_ASSERT(condition, text) \
  ((condition) ? void() : (pl_assert_log(PL_LOG_TAG, __FILE__, __LINE__, __func__, (text)), pl_assert_stop()))
