// The memory of PhysicsFS, and a way to take back what it forgets.
//
// PhysicsFS 3.0 never frees a stream over memory. It unpacks each 7z member into one, so every open would cost the
// member's whole size for good.
#pragma once

#include <cstddef>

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
  };

 private:
  void begin();
  static void end();

  link blocks_;
};
