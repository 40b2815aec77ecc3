#include "libpwd/lockout_table.h"

#include <algorithm>

std::optional<lockout_table::lock> lockout_table::check(const std::string& address, uint64_t now_ms) {
  const auto found = entries_.find(address);
  if (found == entries_.end()) {
    if (entries_.size() >= limits_.addresses) drop_oldest();
    entries_[address] = {.first_seen_ms = now_ms};
    return std::nullopt;
  }

  entry& known = found->second;
  if (known.failures < limits_.failures) return std::nullopt;
  if (now_ms < known.locked_until_ms) return lock{known.failures, known.locked_until_ms - now_ms};
  known.failures = 0;
  return std::nullopt;
}

void lockout_table::count_failure(const std::string& address, uint64_t now_ms) {
  const auto found = entries_.find(address);
  if (found == entries_.end()) return;

  entry& known = found->second;
  known.last_failure_ms = now_ms;
  if (++known.failures >= limits_.failures) known.locked_until_ms = now_ms + limits_.lock_ms;
}

/// Addresses that never failed have the time 0, so they all go first.
void lockout_table::drop_oldest() {
  uint64_t oldest = UINT64_MAX;
  for (const auto& item : entries_) oldest = std::min(oldest, item.second.last_failure_ms);
  std::erase_if(entries_, [oldest](const auto& item) { return item.second.last_failure_ms == oldest; });
}
