// What the central directory of a zip archive records and PhysicsFS neither checks nor tells: the sums of the
// members, the sizes that only the zip64 fields can hold, and the names that it shows as others.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libvfs/command.h"

/// A 32-bit size that holds this has its value in the zip64 field. PhysicsFS reports it where it did not read that one.
inline constexpr uint32_t ZIP64_MARK = UINT32_MAX;

/// Fills the buffer from an offset of the archive. Answers whether all of it was there.
using zip_reader = std::function<bool(uint64_t offset, std::span<char> buffer)>;

/// A member whose 32-bit size field says that the size stands in its zip64 field.
struct zip_large_member {
  uint64_t size;  ///< That of the zip64 field, or the 32-bit one when the member has none.
  bool stored;    ///< Not compressed.
};

struct zip_plain_member {
  std::string name;  ///< Without a '/' at its end.
  bool is_dir;
  uint64_t size;  ///< In the 32-bit field.
};

class zip_directory {
 public:
  /// Finds the central directory from the end record, as PhysicsFS does, also where other bytes stand before the zip.
  /// Finds nothing in an archive of another kind, and then every member passes.
  void load(uint64_t archive_size, const zip_reader& read);
  /// Forgets what was found, for an archive that PhysicsFS reads as another kind.
  void forget() { *this = {}; }

  /// Whether the archive ends with the end record of a zip.
  bool ends_as_zip() const { return ends_as_zip_; }
  /// Whether its central directory was found.
  bool found() const { return found_; }
  /// A member, no link, whose name PhysicsFS shows as it stands, by which to tell whether it reads this zip.
  const std::optional<zip_plain_member>& plain_member() const { return plain_member_; }
  /// Whether PhysicsFS shows, by this name, a member whose own name is another: one with a NUL inside or a '/' in
  /// front.
  bool shows_another(std::string_view name) const { return shown_otherwise_.contains(name); }

  /// The record of a member whose size needs the zip64 fields, by its name in the archive; none for any other.
  std::optional<zip_large_member> large_member(std::string_view name) const;

  /// Takes note of bytes that were read from a member. Answers false once all its bytes have come by, from the start
  /// and without a gap, and their sum is wrong.
  [[nodiscard]] bool check(const os_file_stat& member, std::string_view bytes, int64_t offset);
  /// How far from the start the bytes of a member have come by; its size when there is no sum to compare.
  int64_t summed(const os_file_stat& member) const;

 private:
  struct partial_sum {
    int64_t length = 0;
    uint32_t value = 0;
  };

  bool ends_as_zip_ = false;
  bool found_ = false;
  std::optional<zip_plain_member> plain_member_;
  std::set<std::string, std::less<>> shown_otherwise_;
  /// Sorted. Any of them will do for a member: that needs no names, which PhysicsFS rewrites and follows through links.
  std::vector<uint32_t> sound_;
  /// Few archives have any, so only these are kept by name.
  std::map<std::string, zip_large_member, std::less<>> large_;
  /// By inode number. It outlives a handle, because the kernel does not ask again for the bytes that it has cached.
  std::map<uint64_t, partial_sum> progress_;
};
