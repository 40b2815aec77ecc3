// Lookups and updates in texts of key=value items. Every character of `separators` ends an item.
#pragma once

#include <cstddef>

#include "libpal/string/set_mode.h"

// A lookup trims key and value, and skips empty items; an item without the key/value character ends it. It answers 0,
// or -1 when the key is absent or the result does not fit.

int str_kv_get_val_chr(const char* text, const char* separators, char kv_chr, const char* key, char* out, size_t size);
int str_kv_get_val(const char* text, const char* separators, const char* key, char* out, size_t size);
/// Over lines.
int str_kv_get_line_val(const char* text, const char* key, char* out, size_t size);
/// Over "&" items, and %XX-decoded.
int str_kv_get_val_unescape(const char* text, const char* key, char* out, size_t size);
/// Over lines: what stands between the first '[' and the last ']' of the value.
int str_kv_get_bracket_val(const char* text, const char* key, char* out, size_t size);
/// Without one enclosing pair of quotes or square brackets.
int str_kv_get_val_unquote(const char* text, const char* separators, char kv_chr, const char* key, char* out,
                           size_t size);
int str_kv_get_line_val_unquote(const char* text, const char* key, char* out, size_t size);

/// The key of the first item with this value. Items without `kv_chr` are skipped.
int str_kv_get_key(const char* text, const char* separators, char kv_chr, const char* value, char* out, size_t size);

/// The first two fields of an item. Answers 0, or -1 when one is absent or does not fit.
int str_get_key_and_val(const char* item, const char* separators, char* key, size_t key_size, char* value,
                        size_t value_size);

/// Each answers 0, or -1 with the list as it was when the result does not fit.
int str_kv_update(char* list, size_t size, const char* separator, str_set_mode mode, const char* key,
                  const char* value);
/// Appends an "&" item with a %XX-escaped value.
int str_kv_add_escaped(char* list, size_t size, const char* key, const char* value);
