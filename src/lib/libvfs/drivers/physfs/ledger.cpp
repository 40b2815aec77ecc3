#include "libvfs/drivers/physfs/ledger.h"

#include <physfs.h>

#include <cstdint>

#include "libpal/memory/alloc.h"

namespace {

using block_link = physfs_ledger::link;

/// The list of the ledger that is taking notes on this thread.
thread_local block_link* t_noting = nullptr;

void insert_after(block_link* place, block_link* block) {
  *block = {.prev = place, .next = place->next};
  place->next = place->next->prev = block;
}

/// Answers the block's place in its ledger, or null when it is in none.
block_link* take_out(block_link* block) {
  block->prev->next = block->next;
  block->next->prev = block->prev;
  return block->prev != block ? block->prev : nullptr;
}

block_link* link_of(void* memory) { return static_cast<block_link*>(memory) - 1; }

void* reallocate(void* memory, PHYSFS_uint64 size) {
  if (size > SIZE_MAX - sizeof(block_link)) return nullptr;
  block_link* const old_block = memory != nullptr ? link_of(memory) : nullptr;
  block_link* const place = old_block != nullptr ? take_out(old_block) : t_noting;

  void* const moved = os_realloc(old_block, sizeof(block_link) + size);
  if (moved == nullptr && old_block == nullptr) return nullptr;
  auto* const block = new (moved != nullptr ? moved : old_block) block_link;
  if (place != nullptr) insert_after(place, block);
  return moved != nullptr ? block + 1 : nullptr;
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
