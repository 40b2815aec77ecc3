// The entries of an INI file, in their order and with the comments before them, so that a save keeps the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/memory/alloc.h"

/// A section, or a key of one.
struct dictionary_slot {
  std::string key;      ///< The section's name; for a key, followed by a tab and the key's name.
  os_text val;          ///< Null for a section. On the heap, so that it stays put when the slots grow.
  std::string comment;  ///< Whole lines.
  uint32_t hash = 0;
  bool used = false;

  bool is_section() const { return used && !val; }
  /// The name of this key, when it is a key of `section`.
  std::optional<std::string_view> name_in(std::string_view section) const;
};

struct dictionary {
  size_t n = 0;  ///< The slots in use. A removal leaves a hole, which a later insertion may fill.
  std::vector<dictionary_slot> slots;
  std::string tail;  ///< The comment after the last entry.
};

inline constexpr int DICTIONARY_NO_SUCH_SECTION = -2;

/// Jenkins' one-at-a-time hash.
uint32_t dict_key_hash(std::string_view key);

/// The entry key for a key of a section.
std::string dictionary_key(std::string_view section, std::string_view name);

const dictionary_slot* dictionary_find(const dictionary& entries, std::string_view key);
/// Sets a copy of `value`, which is null for a section. An entry that is there keeps its comment. Answers 0, or -1.
int dictionary_set(dictionary& entries, std::string_view key, const char* value, std::string_view comment = "");
/// Answers 0, or -1 when there is no such entry.
int dictionary_unset(dictionary& entries, std::string_view key);

/// Each acts on a section and its keys, and answers 0 or DICTIONARY_NO_SUCH_SECTION; -1 when the new name is taken.
int dictionary_secremove(dictionary& entries, std::string_view section);
int dictionary_secrename(dictionary& entries, std::string_view old_name, const char* new_name);
