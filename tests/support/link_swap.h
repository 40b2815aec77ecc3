// Entries of a tree that another writer keeps exchanging, as whatever can write in a shared source can.
#pragma once

#include <atomic>
#include <string>
#include <thread>

/// While it lives, a thread exchanges the entries `a` and `b`, atomically and as often as it can. At its end each is
/// back in its place.
class entry_swap {
 public:
  entry_swap(std::string a, std::string b);
  entry_swap(const entry_swap&) = delete;
  entry_swap& operator=(const entry_swap&) = delete;
  ~entry_swap();

  size_t swaps() const { return swaps_; }

 private:
  bool exchange() const;

  std::string a_;
  std::string b_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> swaps_{0};
  std::thread thread_;
};

/// The same for the directory `dir` and a link to `target` beside it, which is gone at the end.
class link_swap {
 public:
  link_swap(const std::string& dir, const std::string& target);

  size_t swaps() const { return swap_.swaps(); }

 private:
  /// Removed at the end, after the swap has ended.
  struct made_link {
    made_link(const std::string& dir, const std::string& target);
    made_link(const made_link&) = delete;
    made_link& operator=(const made_link&) = delete;
    ~made_link();
    std::string path;
  };

  made_link link_;
  entry_swap swap_;
};

/// Every name beneath a directory, with its kind, mode, owner, size, modification time and link target, one a line.
std::string describe_entries(const std::string& dir);
