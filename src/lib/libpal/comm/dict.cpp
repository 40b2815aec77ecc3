#include "libpal/comm/dict.h"

#include <cstring>
#include <span>
#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"
#include "libpal/memory/alloc.h"

struct dict_entry {
  const char* key;  ///< Null in a slot that was never used, all ones in a tombstone.
  void* value;
  uint32_t hash;

  bool is_unused() const { return key == nullptr; }
  bool is_tombstone() const { return reinterpret_cast<uintptr_t>(key) == UINTPTR_MAX; }
  bool is_live() const { return !is_unused() && !is_tombstone(); }
};

namespace {

constexpr uint32_t FIRST_SIZE = 8;
/// From this size on a rebuilt table has room for twice its entries, below it for four times.
constexpr uint32_t SLOW_GROWTH_SIZE = 64001;

constexpr uint32_t PERTURB_SHIFT = 5;
/// After this many probes the hash has been shifted out, and the next `size` probes visit every slot.
constexpr uint32_t PERTURBED_PROBES = 8;

uint32_t murmur_hash2(std::string_view key) {
  constexpr uint32_t SEED = 0x0badcafe;
  constexpr uint32_t MULTIPLIER = 0x5bd1e995;
  if (key.empty()) return 0;

  uint32_t hash = SEED ^ key.size();
  for (; key.size() >= sizeof(uint32_t); key.remove_prefix(sizeof(uint32_t))) {
    const uint32_t block = load_int<uint32_t>(std::endian::native, key.data()) * MULTIPLIER;
    hash = hash * MULTIPLIER ^ (block ^ block >> 24) * MULTIPLIER;
  }
  if (!key.empty()) {
    char tail[sizeof(uint32_t)] = {};
    key.copy(tail, key.size());
    hash = (hash ^ load_le<uint32_t>(tail)) * MULTIPLIER;
  }
  hash = (hash ^ hash >> 13) * MULTIPLIER;
  return hash ^ hash >> 15;
}

std::span<dict_entry> slots(const dict* d) { return {d->entries, d->size}; }

bool has(const dict* d, uint32_t flags) { return (d->flags & flags) != 0; }

/// The live entry of `key`, or else the slot where it belongs; null when every slot is live.
dict_entry* lookup(const dict* d, const char* key, uint32_t hash) {
  dict_entry* vacant = nullptr;
  uint32_t index = hash;
  uint32_t perturb = hash;
  for (uint32_t probes = 0; probes < PERTURBED_PROBES + d->size; ++probes) {
    dict_entry* const slot = &d->entries[index & (d->size - 1)];
    if (slot->is_live()) {
      if (slot->hash == hash && std::strcmp(slot->key, key) == 0) return slot;
    } else {
      if (vacant == nullptr) vacant = slot;
      if (slot->is_unused()) break;
    }
    index = index * 5 + 1 + perturb;
    perturb >>= PERTURB_SHIFT;
  }
  return vacant;
}

dict_entry* find_live(const dict* d, const char* key) {
  dict_entry* const slot = lookup(d, key, murmur_hash2(key));
  return slot != nullptr && slot->is_live() ? slot : nullptr;
}

/// Moves the entries into a new table, also when that is no larger, since this is what clears the tombstones away.
bool rebuild(dict* d) {
  const uint64_t wanted = uint64_t{d->used} * (d->size < SLOW_GROWTH_SIZE ? 4 : 2);
  uint32_t size = d->size;
  while (size <= wanted) size *= 2;
  auto* const entries = static_cast<dict_entry*>(os_calloc(size, sizeof(dict_entry)));
  if (entries == nullptr) return false;

  const std::span<dict_entry> old = slots(d);
  *d = {.flags = d->flags, .fill = d->used, .used = d->used, .size = size, .entries = entries};
  for (const dict_entry& entry : old) {
    if (entry.is_live()) *lookup(d, entry.key, entry.hash) = entry;
  }
  os_free(old.data());
  return true;
}

void release_value(const dict* d, void* value) {
  if (has(d, DICT_F_VAL_COPY | DICT_F_VAL_FREE)) os_free(value);
}

void erase(dict* d, dict_entry* entry) {
  if (has(d, DICT_F_KEY_COPY)) os_free(const_cast<char*>(entry->key));
  release_value(d, entry->value);
  *entry = {.key = reinterpret_cast<const char*>(UINTPTR_MAX)};
  --d->used;
}

/// Answers as dict_set. On failure the value stays the caller's.
int store(dict* d, const char* key, void* value) {
  const uint32_t hash = murmur_hash2(key);
  dict_entry* slot = lookup(d, key, hash);
  if (slot == nullptr && rebuild(d)) slot = lookup(d, key, hash);
  if (slot == nullptr) return -1;

  if (slot->is_live()) {
    if (slot->value != value) release_value(d, std::exchange(slot->value, value));
    return 0;
  }
  const char* const kept_key = has(d, DICT_F_KEY_COPY) ? os_strdup(key) : key;
  if (kept_key == nullptr) return -1;
  *slot = {.key = kept_key, .value = value, .hash = hash};
  ++d->used;
  ++d->fill;
  const bool crowded = 3 * d->fill >= 2 * d->size;
  return crowded && !rebuild(d) ? 1 : 0;
}

void free_key_list(dict_key_node* node) {
  while (node != nullptr) {
    os_free(node->key);
    os_free(std::exchange(node, node->next));
  }
}

}  // namespace

dict* dict_new(uint32_t flags) {
  os_ptr<dict_entry> entries{static_cast<dict_entry*>(os_calloc(FIRST_SIZE, sizeof(dict_entry)))};
  os_object<dict> d = os_make<dict>();
  if (!entries || !d) return nullptr;
  *d = {.flags = flags, .size = FIRST_SIZE, .entries = entries.release()};
  return d.release();
}

void dict_exit(dict* d) {
  PL_ASSERT(d != nullptr, "d!=NULL");
  for (dict_entry& entry : slots(d)) {
    if (entry.is_live()) erase(d, &entry);
  }
  os_free(d->entries);
  os_delete(d);
}

int dict_set(dict* d, const char* key, const void* value) {
  PL_ASSERT(d != nullptr, "d!=NULL");
  PL_ASSERT(key != nullptr, "key!=NULL");
  if (!has(d, DICT_F_VAL_COPY) || value == nullptr) return store(d, key, const_cast<void*>(value));

  // The text may be the very value that it replaces. Without a copy the old entry stays as it was.
  char* const copy = os_strdup(static_cast<const char*>(value));
  if (copy == nullptr) return -1;
  const int stored = store(d, key, copy);
  if (stored < 0) os_free(copy);
  return stored;
}

void* dict_get(const dict* d, const char* key, void* fallback) {
  const dict_entry* const entry = d != nullptr && key != nullptr ? find_live(d, key) : nullptr;
  return entry != nullptr ? entry->value : fallback;
}

int dict_del(dict* d, const char* key) {
  PL_ASSERT(d != nullptr, "d!=NULL");
  PL_ASSERT(key != nullptr, "key!=NULL");
  dict_entry* const entry = find_live(d, key);
  if (entry == nullptr) return -1;
  erase(d, entry);
  return 0;
}

uint32_t dict_count(const dict* d) { return d->used; }

int dict_next(const dict* d, int index, const char** key, void** value) {
  if (d == nullptr || key == nullptr || value == nullptr || index < 0) return -1;
  for (uint32_t at = index; at < d->size; ++at) {
    if (!d->entries[at].is_live()) continue;
    *key = d->entries[at].key;
    *value = d->entries[at].value;
    return static_cast<int>(at) + 1;
  }
  *key = nullptr;
  *value = nullptr;
  return -1;
}

int dict_get_key_list(const dict* d, dict_key_node** head) {
  PL_ASSERT(d != nullptr, "d!=NULL");
  *head = nullptr;
  dict_key_node** tail = head;
  for (const dict_entry& entry : slots(d)) {
    if (!entry.is_live()) continue;
    dict_key_node* const node = *tail = os_new<dict_key_node>();
    if (node != nullptr) node->key = os_strdup(entry.key);
    if (node == nullptr || node->key == nullptr) {
      free_key_list(std::exchange(*head, nullptr));
      return -1;
    }
    tail = &node->next;
  }
  return 0;
}

void dict_dump(const dict* d, FILE* stream) {
  const char* key = nullptr;
  void* value = nullptr;
  for (int rank = 0; (rank = dict_next(d, rank, &key, &value)) >= 0;) {
    std::fprintf(stream, "[rank=%d] %s: %s\n", rank, key, value != nullptr ? static_cast<char*>(value) : "UNDEF");
  }
}
