// The checksums of a zip archive, which PhysicsFS neither checks nor tells.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "libvfs/command.h"

/// Fills the buffer from an offset of the archive. Answers whether all of it was there.
using zip_reader = std::function<bool(uint64_t offset, std::span<char> buffer)>;

class zip_sums {
 public:
  /// Finds none in an archive of another kind, and then every member passes.
  void load(uint64_t archive_size, const zip_reader& read);

  /// Takes note of bytes that were read from a member. Answers false once all its bytes have come by, from the start
  /// and without a gap, and their sum is wrong.
  [[nodiscard]] bool check(const os_file_stat& member, std::string_view bytes, int64_t offset);

 private:
  struct partial_sum {
    int64_t length = 0;
    uint32_t value = 0;
  };

  /// Sorted. Any of them will do for a member: that needs no names, which PhysicsFS rewrites and follows through links.
  std::vector<uint32_t> sound_;
  /// By inode number. It outlives a handle, because the kernel does not ask again for the bytes that it has cached.
  std::map<uint64_t, partial_sum> progress_;
};
