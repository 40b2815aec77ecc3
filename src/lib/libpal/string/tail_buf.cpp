#include "libpal/string/tail_buf.h"

#include <string_view>

#include "libpal/string/view.h"

void str_tail_buf_init(str_tail_buf* tail, char* storage, uint32_t size) {
  *tail = {.buf = storage, .size = size, .used = 0};
  storage[0] = '\0';
}

void str_tail_buf_append(str_tail_buf* tail, const char* text) {
  const std::string_view added = text;
  std::string_view kept{tail->buf, tail->used};
  if (added.size() >= tail->size - tail->used) {
    const size_t last_dropped = kept.find('\n', added.size() - 1);
    if (last_dropped == std::string_view::npos) return;
    kept.remove_prefix(last_dropped + 1);
    sv_store_cut(tail->buf, tail->size, kept);
  }
  sv_store_cut(tail->buf + kept.size(), tail->size - kept.size(), added);
  tail->used = kept.size() + added.size();
}
