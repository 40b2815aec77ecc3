// The key=value items of a URL's query, read and changed in the URL text itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/limits.h"
#include "libpal/string/set_mode.h"

struct str_map;

// A getter takes a whole URL, a bare query or null. An item without '=' ends its search. Values are %XX-decoded.

/// Copies the value, or `fallback` when the key is absent. Answers 0, or -1 with `out` empty when that does not fit.
int url_get_query_val_imp(const char* text, const char* key, const char* fallback, char* out, size_t size);
/// The same, answering `out`.
char* url_get_query_val(const char* text, const char* key, const char* fallback, char* out, size_t size);
/// A new text for os_free.
[[nodiscard]] char* url_get_query_dup(const char* text, const char* key, const char* fallback);

/// An absent or empty value gives `fallback`; a malformed one gives 0.
int32_t url_get_query_int(const char* text, const char* key, int32_t fallback);
int64_t url_get_query_int64(const char* text, const char* key, int64_t fallback);
uint64_t url_get_query_size(const char* text, const char* key, uint64_t fallback);

bool url_has_query_key(const char* text, const char* key);
/// False for a bare query.
bool url_has_query_key2(const char* text, const char* key);

/// A new map of the decoded items, for str_map_free; null when there is no query.
[[nodiscard]] str_map* url_get_query_map(const char* text);

// A setter changes a URL in a buffer of PL_MAX_URL bytes. It answers 0, or logs and answers -1 with the URL as it
// was. An empty value is refused. Values are %XX-escaped, except by the forms named "raw".

int url_set_query(char* url, const char* key, const char* value, bool escape, str_set_mode mode);
int url_set_query_mode(char* url, const char* key, const char* value, str_set_mode mode);
int url_set_query_int(char* url, const char* key, int32_t value, str_set_mode mode);
int url_set_query_int64(char* url, const char* key, int64_t value, str_set_mode mode);

/// These replace or add.
int url_set_query_val(char* url, const char* key, const char* value);
int url_set_query_str(char* url, const char* key, const char* value);
int url_set_query_raw(char* url, const char* key, const char* value);
int url_set_query_num(char* url, const char* key, int32_t value);
int url_set_query_num64(char* url, const char* key, int64_t value);
/// The text is encoded with its NUL.
int url_set_query_base64(char* url, const char* key, const char* text);
int url_set_query_base64url(char* url, const char* key, const char* text);
/// `item` is key=value.
int url_set_query_kv(char* url, const char* item);
int url_set_query_kv_raw(char* url, const char* item);

int url_del_query(char* url, const char* key);

/// Appends one or more items as they are.
int url_add_query(char* url, const char* item);
/// Appends to the path, in front of any query.
int url_add_path(char* url, const char* path);
