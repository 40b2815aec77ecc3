// A directory of a tree that another writer keeps swapping for a link, as whatever can write in a shared source can.
#pragma once

#include <atomic>
#include <string>
#include <thread>

/// While it lives, a thread exchanges the directory `dir` with a link to `target`, atomically and as often as it can.
/// At its end the directory is back in its place, and the link is gone.
class link_swap {
 public:
  link_swap(const std::string& dir, const std::string& target);
  link_swap(const link_swap&) = delete;
  link_swap& operator=(const link_swap&) = delete;
  ~link_swap();

  size_t swaps() const { return swaps_; }

 private:
  bool exchange() const;

  std::string dir_;
  std::string link_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> swaps_{0};
  std::thread thread_;
};

/// Every name beneath a directory, with its kind, mode, owner, size, modification time and link target, one a line.
std::string describe_entries(const std::string& dir);
