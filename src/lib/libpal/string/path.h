// Paths as text. A buffer without a size has PL_MAX_PATH bytes; a routine that answers `char*` answers the buffer that
// it wrote. A result that does not fit is logged and leaves that buffer empty.
//
// These routines are for paths that people type: a backslash separates as '/' does. A name from the kernel may hold
// any byte, and goes through path_join_verbatim alone.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "libpal/basic/limits.h"

/// Joins with exactly one '/' where the two meet, and keeps every other byte. When the result does not fit, answers
/// false with `out` empty and errno ENAMETOOLONG, and logs nothing.
[[nodiscard]] bool path_join_verbatim(char* out, size_t size, const char* root, const char* name);

/// An empty `dir` is the root. Either text may lie in `out`.
char* path_build2(char* out, size_t size, const char* dir, const char* name);
char* path_build(char* out, const char* dir, const char* name);
char* path_append(char* path, const char* name);
/// Decodes the C escapes of the name.
char* path_build_unescape_name(char* out, const char* dir, const char* escaped_name);
/// Stops the process when there is no room for the '/'.
char* path_add_sep_not_exist_tail(char* path);

/// Writes '/' for backslashes, drops a leading "file://" and collapses runs of '/'.
char* path_normalize(char* path);
char* path_normalize_buf(const char* path, char* out, size_t size);
/// As path_clean_sep, without a trailing '/', and with "/X_" for a drive "X:", which takes one byte more.
char* path_sanitize(char* path);
char* path_sanitize_buf(const char* path, char* out, size_t size);
char* path_fix_drive(char* path);
/// Writes `separator` for both kinds, and collapses runs of it.
char* path_unify_sep(char* path, char separator);
char* path_clean_sep(char* path);
/// The same with the backslash.
wchar_t* path_wclean_sep(wchar_t* path);

char* path_del_sep_tail(char* path);
char* path_del_ext(char* path);

const char* path_basename(const char* path);
/// Cuts before the last separator; a path without one stays.
char* path_strip_name(char* path);
/// Cuts after the last separator; a path without one becomes empty.
char* path_dirname(char* path);
/// The same in one buffer that all callers share. Not thread-safe.
const char* path_dirname_static(const char* path);

/// Also true for a drive prefix and for a URL.
bool path_is_absolute(const char* path);
bool path_is_root(const char* path);
bool path_has_sep_tail(const char* path);
bool path_has_sep_head(const char* path);
bool path_is_name(const char* text);
size_t path_depth(const char* path);
/// These compare normalised texts, not files.
bool path_is_same(const char* a, const char* b);
bool path_is_same_dir(const char* a, const char* b);

/// Double-quotes a path that holds a space, a tab or ';'.
char* path_quote(char* path);
char* path_quote_buf(const char* path, char* out);

int path_open(const char* path, int flags, mode_t mode);

/// Resolves "." and ".." by the text alone. A relative path is joined to `base`, or to the working directory when that
/// is null; when that cannot be read, `out` is empty.
char* path_resolve(const char* path, const char* base, char* out);

/// Stores the text of a new GUID in `out`, whatever the path.
char* path_guid_name(const char* path, char* out);
