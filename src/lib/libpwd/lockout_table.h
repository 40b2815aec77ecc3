// The failed logins of each address. The caller brings the clock and the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class lockout_table {
 public:
  struct limits {
    int failures;
    uint64_t lock_ms;
    size_t addresses;
  };
  struct lock {
    int failures;
    uint64_t remaining_ms;
  };

  explicit lockout_table(const limits& chosen) : limits_(chosen) {}

  /// The lock on the address, if it has one. An unknown address is entered, and a full table makes room for it.
  std::optional<lock> check(const std::string& address, uint64_t now_ms);
  void count_failure(const std::string& address, uint64_t now_ms);
  void forget(const std::string& address) { entries_.erase(address); }

 private:
  struct entry {
    uint64_t first_seen_ms;
    uint64_t last_failure_ms;
    uint64_t locked_until_ms;
    int failures;
  };

  void drop_oldest();

  limits limits_;
  std::map<std::string, entry> entries_;
};
