// The most recent lines of a text, in storage that the caller owns. Nothing here allocates, logs or locks.
#pragma once

#include <cstdint>

/// `buf[used]` is always NUL, and `used` is below `size`.
struct str_tail_buf {
  char* buf;
  uint32_t size;
  uint32_t used;
};

void str_tail_buf_init(str_tail_buf* tail, char* storage, uint32_t size);

/// When the text does not fit, whole old lines of at least its length go first; without those, it is left out.
void str_tail_buf_append(str_tail_buf* tail, const char* text);
