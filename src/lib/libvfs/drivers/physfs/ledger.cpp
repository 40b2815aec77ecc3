#include "libvfs/drivers/physfs/ledger.h"

#include <physfs.h>

#include <cstring>
#include <utility>

#include "libpal/memory/alloc.h"

namespace {

using block_link = physfs_ledger::link;

/// The list of the ledger that is taking notes on this thread.
thread_local block_link* t_noting = nullptr;
/// The memory held back on this thread.
thread_local physfs_reserve* t_reserve = nullptr;

void insert_after(block_link* place, block_link* block) {
  block->prev = place;
  block->next = place->next;
  place->next = place->next->prev = block;
}

/// Answers the block's place in its ledger, or null when it is in none.
block_link* take_out(block_link* block) {
  block->prev->next = block->next;
  block->next->prev = block->prev;
  return block->prev != block ? block->prev : nullptr;
}

block_link* link_of(void* memory) { return static_cast<block_link*>(memory) - 1; }

/// A block that is in no ledger, with its bytes left as they are.
block_link* new_block(size_t size) {
  void* const memory = os_malloc(sizeof(block_link) + size);
  return memory != nullptr ? new (memory) block_link{.size = size} : nullptr;
}

void* reallocate(void* memory, PHYSFS_uint64 wanted) {
  if (wanted > SIZE_MAX - sizeof(block_link)) return nullptr;
  const auto size = static_cast<size_t>(wanted);
  block_link* const old_block = memory != nullptr ? link_of(memory) : nullptr;
  const size_t old_size = old_block != nullptr ? old_block->size : 0;
  block_link* const place = old_block != nullptr ? take_out(old_block) : t_noting;

  void* moved = os_realloc(old_block, sizeof(block_link) + size);
  if (old_block == nullptr && t_reserve != nullptr) {
    if (moved == nullptr) moved = t_reserve->serve(size);
    t_reserve->note_request(size);
  }
  if (moved == nullptr && old_block == nullptr) return nullptr;
  auto* const block = new (moved != nullptr ? moved : old_block) block_link{.size = moved != nullptr ? size : old_size};
  if (place != nullptr) insert_after(place, block);
  if (moved == nullptr) return nullptr;
  if (size > old_size) std::memset(reinterpret_cast<char*>(block + 1) + old_size, 0, size - old_size);
  return block + 1;
}

void release(void* memory) {
  if (memory == nullptr) return;
  take_out(link_of(memory));
  os_free(link_of(memory));
}

}  // namespace

void physfs_install_allocator() {
  constexpr PHYSFS_Allocator allocator{
      .Malloc = [](PHYSFS_uint64 size) { return reallocate(nullptr, size); },
      .Realloc = reallocate,
      .Free = release,
  };
  PHYSFS_setAllocator(&allocator);
}

physfs_ledger::~physfs_ledger() {
  for (link* block = blocks_.next; block != &blocks_;) os_free(std::exchange(block, block->next));
}

void physfs_ledger::begin() {
  // A later version may keep blocks on purpose.
  PHYSFS_Version version;
  PHYSFS_getLinkedVersion(&version);
  if (version.major != 3 || version.minor != 0) return;

  // The thread's error record is made on first use and outlives the object, so it is made now.
  PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
  PHYSFS_getLastErrorCode();
  t_noting = &blocks_;
}

void physfs_ledger::end() { t_noting = nullptr; }

physfs_reserve::physfs_reserve(uint64_t size) {
  if (size > (SIZE_MAX - sizeof(block_link)) / 2) return;
  size_ = static_cast<size_t>(size);
  block_ = new_block(size_);
  // The block to unpack into is at least as large. It is not held, since PhysicsFS may survive its refusal.
  const os_ptr<block_link> unpacked{block_ != nullptr ? new_block(size_) : nullptr};
  if (!unpacked) os_free(std::exchange(block_, nullptr));
  if (block_ != nullptr) t_reserve = this;
}

physfs_reserve::~physfs_reserve() {
  os_free(block_);
  if (t_reserve == this) t_reserve = nullptr;
}

void physfs_reserve::note_request(size_t size) {
  if (size >= size_) block_asked_ = true;
}

physfs_ledger::link* physfs_reserve::serve(size_t size) {
  // The first request that is this large is for the block to unpack into, whose refusal PhysicsFS survives.
  if (!block_asked_ || size != size_ || block_ == nullptr) return nullptr;
  return std::exchange(block_, nullptr);
}
