#include "liblog/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

constinit std::atomic<bool> g_enabled{false};

}  // namespace

void log2_debug_enable() { g_enabled = true; }

void log2_debug_disable() { g_enabled = false; }

void log2_debug_printf(const char* fmt, ...) {
  if (!g_enabled) return;
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fflush(stderr);
}
