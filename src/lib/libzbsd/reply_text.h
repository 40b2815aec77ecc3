// Reads the texts that a server sends as raw data. They may be hostile and need not end in a NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "libpal/os/file_stat.h"

/// What stands before the first NUL, if there is one.
inline std::string_view zbsd_text_of(std::string_view data) { return data.substr(0, data.find('\0')); }

/// Stores as much of the text as fits before a NUL, and answers that length.
size_t zbsd_copy_text(std::string_view data, std::span<char> out);

/// Digits, with nothing around them but white space.
std::optional<uint64_t> zbsd_parse_number(std::string_view data, int base = 10);

/// Eleven numbers between tabs. False, with `out` as it was, when there are fewer.
[[nodiscard]] bool zbsd_parse_statvfs(std::string_view data, os_statfs* out);

/// One line of a listing, without its line feed: 19 fields in the second generation, and 10 in the first. False when
/// fields are missing, or when the name cannot be that of a directory's entry.
[[nodiscard]] bool zbsd_parse_listing_line(std::string_view line, bool second_generation, os_dirent* out);

/// Makes up what the first generation does not send: one link, the blocks that the size needs, and an inode number
/// that depends only on the path, which is `dir` followed by `name`.
void zbsd_complete_old_stat(std::string_view dir, std::string_view name, os_file_stat* stat);
