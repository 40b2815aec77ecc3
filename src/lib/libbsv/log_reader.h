// Reads the log of this process back, as records or as lines. One thread uses a handle at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

struct bsv_log_reader;

/// Sees the lines that are logged from now on. After log2_exit it can only be closed.
[[nodiscard]] bsv_log_reader* bsv_open_log();
void bsv_log_close(bsv_log_reader* h);
using bsv_log_reader_ptr = pl_owner<bsv_log_reader, bsv_log_close>;

/// Both answer a length, 0 when nothing is queued, or -1; they do not wait. A record lasts until the next read.
int bsv_read_raw_log(bsv_log_reader* h, const uint8_t** record);
/// The line is cut to fit.
int bsv_read_log(bsv_log_reader* h, char* buf, size_t size, int* log_level);
