// Tables of key=value options that are read from the command line first and take effect later.
#pragma once

#include <cstdint>

inline constexpr uint32_t OS_OPT_INT = 22;   ///< The target is an int.
inline constexpr uint32_t OS_OPT_TEXT = 28;  ///< As any other type: the target is a char* that owns its text.

/// A row without a key ends a table. Keys are compared without regard to letter case.
struct os_opt {
  const char* key;
  void* target;
  uint32_t type;
  char* pending;  ///< Owned; null when no value waits.
};

/// Keeps the value of a text "key=value" as pending. Answers 0, or -1 after logging why not. The text "list" prints
/// the keys and ends the process with status 0.
int os_opt_kv_get(os_opt* table, const char* text);

/// Sets a target at once. Answers 0, or -1 for an unknown key.
int os_opt_kv_set2(os_opt* table, const char* key, const char* value);

/// Moves every pending value into its target.
void os_opt_apply(os_opt* table);
