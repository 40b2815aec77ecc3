// Where log lines become binary records, and go on to their consumers.
#pragma once

#include <cstddef>

/// Is given the flags of the log call, and a record or a packet. What it logs is dropped.
using bsv_consumer_fn = void (*)(int flags, const void* bytes, size_t len, void* user);

/// There is one consumer of each kind, and null removes it. Once these return, the one before is no longer running.
/// The sender is given the packets of the lines with LOG2_F_BSVNET or LOG2_F_RECORD, the callback every record.
void bsv_net_set_send(bsv_consumer_fn send, void* user);
void bsv_log_set_record_cb(bsv_consumer_fn callback, void* user);

/// Only for the log routine, which calls it with its lock held. Answers 0, or -1.
int bsv_log_hook(int flags, const char* tag, const char* file, int line, const char* func, const char* message);
