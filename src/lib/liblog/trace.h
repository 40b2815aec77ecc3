// The debug trace: how the log's set-up and outputs tell of themselves, since they cannot use the log.
#pragma once

void log2_debug_enable();
/// As at the start of the process.
void log2_debug_disable();

/// Prints on standard error, once the trace is enabled.
[[gnu::format(printf, 1, 2)]] void log2_debug_printf(const char* fmt, ...);
