// A new file in the place of an old one, whole or not at all.
#pragma once

#include <functional>
#include <string_view>

/// Writes the new file through `fd`. Answers whether it is whole.
using os_file_filler = std::function<bool(int fd)>;

/// Puts a new file in the place of the one at `path`, or makes it. A link at the name is followed only as
/// os_guard_name allows (EACCES). `fill` writes the new file beside the old one, and its bytes are on the disk before
/// it is renamed over the old one: a crash or a loss of power leaves the one file or the other whole, and a reader that
/// has the old one open keeps it whole. The new file takes the old one's owner and mode. A directory or a device is not
/// replaced (EISDIR, EINVAL), nor a file that could not be written in place (EACCES). Answers 0, or -1 with errno and
/// the old file as it was.
int os_file_replace(const char* path, const os_file_filler& fill);
/// The same, with these bytes for the new file.
int os_file_replace(const char* path, std::string_view bytes);
