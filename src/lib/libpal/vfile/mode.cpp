// Reads the mode text and the share code of an open.
#include <cerrno>
#include <string_view>

#include "libpal/string/view.h"
#include "libpal/vfile/stream.h"

namespace {

std::optional<vfile_mode> basic_mode(std::string_view mode) {
  constexpr os_file_flags WRITE_OR_CREATE = OS_FILE_WRITE | OS_FILE_CREATE;
  if (mode.starts_with('r')) return vfile_mode{OS_FILE_READ, VFILE_NO_WRITE};
  if (mode.starts_with('w')) return vfile_mode{WRITE_OR_CREATE | OS_FILE_TRUNCATE, VFILE_NO_READ};
  if (mode.starts_with('a')) return vfile_mode{WRITE_OR_CREATE | OS_FILE_APPEND, VFILE_NO_READ | VFILE_APPEND};
  return std::nullopt;
}

std::optional<os_file_flags> share_flags(int share, bool reads) {
  constexpr os_file_flags READ_SHARED = 0x100;
  constexpr os_file_flags WRITE_SHARED = 0x200;
  constexpr os_file_flags DELETE_SHARED = 0x400;
  switch (share) {
    case ZBFILE_DENY_ALL: return 0;
    case ZBFILE_DENY_WRITE: return READ_SHARED | DELETE_SHARED;
    case ZBFILE_DENY_READ: return WRITE_SHARED | DELETE_SHARED;
    case ZBFILE_DENY_NONE: return READ_SHARED | WRITE_SHARED | DELETE_SHARED;
    case ZBFILE_SECURE: return reads ? READ_SHARED : 0;
    default: return std::nullopt;
  }
}

/// Answers false for a letter that ends the scan: an unknown one, or one that repeats or contradicts another.
bool apply_letter(char letter, vfile_mode& mode) {
  const bool binary = (mode.stream_flags & VFILE_BINARY) != 0;
  if (letter == 'b' && !binary) {
    mode.stream_flags |= VFILE_BINARY;
    return true;
  }
  if (letter == '+' && (mode.open_flags & OS_FILE_READ_WRITE) == 0) {
    mode.open_flags = (mode.open_flags & ~OS_FILE_ACCESS_MASK) | OS_FILE_READ_WRITE;
    mode.stream_flags &= ~(VFILE_NO_READ | VFILE_NO_WRITE);
    return true;
  }
  return letter == 't' && !binary;
}

}  // namespace

std::optional<vfile_mode> vfile_parse_mode(const char* mode, int share) {
  const std::string_view letters = sv_of(mode);
  std::optional<vfile_mode> parsed = basic_mode(letters);
  const std::optional<os_file_flags> shared = share_flags(share, letters.starts_with('r'));
  if (!parsed || !shared) {
    errno = EINVAL;
    return std::nullopt;
  }

  parsed->open_flags |= *shared;
  for (const char letter : letters.substr(1)) {
    if (!apply_letter(letter, *parsed)) break;
  }
  return parsed;
}
