// The memory of PhysicsFS, and a way to take back what it forgets.
//
// PhysicsFS 3.0 never frees a stream over memory. It unpacks each 7z member into one, so every open would cost the
// member's whole size for good.
//
// Every block that it gets is zeroed: from damaged data it can hand out bytes that it never wrote, which would
// otherwise be whatever the memory held before.
#pragma once

#include <cstddef>
#include <cstdint>

/// Makes PhysicsFS allocate through os_malloc. It comes before PHYSFS_init.
void physfs_install_allocator();

/// Notes the blocks that PhysicsFS allocates for one object, and at its own end frees those that are left. It must
/// outlive that object, and shares its lock.
class physfs_ledger {
 public:
  physfs_ledger() = default;
  physfs_ledger(const physfs_ledger&) = delete;
  physfs_ledger& operator=(const physfs_ledger&) = delete;
  ~physfs_ledger();

  /// Answers `make()`, which is the call that makes the object.
  template <typename Make>
  auto note(const Make& make) {
    begin();
    const auto made = make();
    end();
    return made;
  }

  /// Stands in front of every block. One that is in no ledger links to itself.
  struct alignas(std::max_align_t) link {
    link* prev = this;
    link* next = this;
    size_t size = 0;  ///< What was asked for.
  };

 private:
  void begin();
  static void end();

  link blocks_;
};

/// Memory held back, on this thread and for its life, for an open of a 7z member of `size` bytes.
///
/// PhysicsFS unpacks the member's whole block of the archive into memory, and then copies the member out of it into a
/// block of its own. It survives a refusal of the first block, but not of the copy. So the copy is taken now: a
/// request of the member's size that the system refuses, after one at least as large was made, gets it.
class physfs_reserve {
 public:
  /// Holds `size` bytes, once the system has shown that it can give twice as many.
  explicit physfs_reserve(uint64_t size);
  physfs_reserve(const physfs_reserve&) = delete;
  physfs_reserve& operator=(const physfs_reserve&) = delete;
  ~physfs_reserve();

  /// Whether the memory is held.
  bool held() const { return block_ != nullptr; }

  /// The held block for a request of `size` bytes that the system refused, or null.
  physfs_ledger::link* serve(size_t size);
  /// Takes note of a request of `size` bytes, once it was served or refused.
  void note_request(size_t size);

 private:
  size_t size_ = 0;
  physfs_ledger::link* block_ = nullptr;
  bool block_asked_ = false;  ///< Whether the block to unpack into was asked for.
};
