#include "libpal/basic/assert.h"

#include <cstdlib>

#include "libpal/basic/log.h"
#include "libpal/os/panic.h"

void pl_dump_stack() { PL_LOG(LOG2_ERR, "[%s]\n", os_panic_stack_text()); }

void pl_assert_stop() { std::abort(); }

void pl_assert_log(const char* tag, const char* file, int line, const char* func, const char* text) {
  log2_print(nullptr, LOG2_ERR, tag, file, line, func, "expr[%s]: assert failed\n", text);
}
