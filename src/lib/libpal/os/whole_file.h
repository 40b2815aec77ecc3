// Reads, writes or copies a file in one go. A failure answers null or -1, and leaves errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// The caller frees each result with os_free. os_cat is for text, and stops at a NUL. It and os_cat_bin answer null
/// also for an empty file; os_cat_bin_str answers an empty text.
[[nodiscard]] char* os_cat(const char* path);
[[nodiscard]] char* os_cat_bin(const char* path, size_t* size);
[[nodiscard]] char* os_cat_bin_str(const char* path);

/// The writers make missing parent directories.
int os_file_write_text(const char* path, const char* text);
int os_file_write_bin(const char* path, const void* data, size_t size);
/// A destination that ends with a separator is a directory. Copying a file onto itself gives EINVAL.
int os_file_copy(const char* from, const char* to);

/// Creates an empty file, and its parents, unless it is there. A directory in the way gives EACCES.
int os_file_touch(const char* path);
/// As os_file_touch, on the path byte for byte: no parent is made.
int os_file_touch_verbatim(const char* path);
/// Sets the times of a file to the current second.
int os_file_touch_now(const char* path);
int os_remove_any(const char* path);

/// Answers 0 when the file system accepts a file of `size` at the path. A missing file is left there, empty.
/// The file grows to that size for a moment; when it cannot be shrunk back, it stays so and the answer is -1.
int os_file_save_space_check(const char* path, uint64_t size);
/// 0 when the file's volume has `need` bytes free; 1, with `message` (PL_MAX_PATH bytes) filled, when it has not.
int os_file_space_check(const char* path, uint64_t need, char* message);

/// Seeks to the start of the text, past a byte-order mark if there is one.
int os_file_skip_bom(FILE* stream);
bool os_file_write_bom(FILE* stream);
