#include "libconf/ini/dictionary.h"

#include <algorithm>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t FIRST_SIZE = 128;

/// The index of the entry, or the number of slots.
size_t index_of(const dictionary& entries, std::string_view key) {
  const uint32_t hash = dict_key_hash(key);
  const auto is_wanted = [&](const dictionary_slot& slot) { return slot.used && slot.hash == hash && slot.key == key; };
  return std::ranges::find_if(entries.slots, is_wanted) - entries.slots.begin();
}

/// Searching from `n` on keeps new entries behind the old ones.
dictionary_slot& free_slot(dictionary& entries) {
  if (entries.n == entries.slots.size()) entries.slots.resize(std::max(FIRST_SIZE, 2 * entries.n));
  size_t at = entries.n;
  while (entries.slots[at].used) at = (at + 1) % entries.slots.size();
  return entries.slots[at];
}

void set_key(dictionary_slot& slot, std::string_view key) {
  slot.key = key;
  slot.hash = dict_key_hash(key);
}

void remove(dictionary& entries, dictionary_slot& slot) {
  slot = {};
  --entries.n;
}

template <typename Action>
int for_whole_section(dictionary& entries, std::string_view section, Action action) {
  int result = DICTIONARY_NO_SUCH_SECTION;
  for (dictionary_slot& slot : entries.slots) {
    if (slot.is_section() ? slot.key != section : !slot.name_in(section)) continue;
    action(slot);
    result = 0;
  }
  return result;
}

}  // namespace

std::optional<std::string_view> dictionary_slot::name_in(std::string_view section) const {
  std::string_view name = key;
  if (val && sv_consume(name, section) && sv_consume(name, "\t")) return name;
  return std::nullopt;
}

uint32_t dict_key_hash(std::string_view key) {
  uint32_t hash = 0;
  for (const char c : key) {
    hash += static_cast<uint32_t>(static_cast<int8_t>(c));
    hash += hash << 10;
    hash ^= hash >> 6;
  }
  hash += hash << 3;
  hash ^= hash >> 11;
  return hash + (hash << 15);
}

std::string dictionary_key(std::string_view section, std::string_view name) { return sv_join({section, name}, "\t"); }

const dictionary_slot* dictionary_find(const dictionary& entries, std::string_view key) {
  const size_t at = index_of(entries, key);
  return at < entries.slots.size() ? &entries.slots[at] : nullptr;
}

int dictionary_set(dictionary& entries, std::string_view key, const char* value, std::string_view comment) {
  os_text copy{os_strdup(value)};
  if (value != nullptr && !copy) return -1;

  if (const size_t at = index_of(entries, key); at < entries.slots.size()) {
    entries.slots[at].val = std::move(copy);
    return 0;
  }
  dictionary_slot& slot = free_slot(entries);
  slot = {.val = std::move(copy), .comment = std::string{comment}, .used = true};
  set_key(slot, key);
  ++entries.n;
  return 0;
}

int dictionary_unset(dictionary& entries, std::string_view key) {
  const size_t at = index_of(entries, key);
  if (at == entries.slots.size()) return -1;
  remove(entries, entries.slots[at]);
  return 0;
}

int dictionary_secremove(dictionary& entries, std::string_view section) {
  return for_whole_section(entries, section, [&](dictionary_slot& slot) { remove(entries, slot); });
}

int dictionary_secrename(dictionary& entries, std::string_view old_name, const char* new_name) {
  if (dictionary_find(entries, new_name) != nullptr) {
    PL_LOG(LOG2_ERR, "nsec=%s exist error\n", new_name);
    return -1;
  }
  return for_whole_section(entries, old_name,
                           [=](dictionary_slot& slot) { set_key(slot, new_name + slot.key.substr(old_name.size())); });
}
