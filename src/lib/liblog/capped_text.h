// Appending to a text file that must not outgrow a cap.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "libpal/vfile/vfile.h"

/// Both can read, since trimming reads back what it keeps.
inline constexpr const char* CAPPED_TEXT_APPEND = "a+b";
inline constexpr const char* CAPPED_TEXT_CREATE = "w+b";

/// Puts a stream, in one of those two modes, on a descriptor that it then owns, as the log has its own streams (with a
/// cipher, say). Null when it cannot.
using capped_text_stream = std::function<VFILE*(int fd, const char* mode)>;

/// What has been said of a file, so that it is said once.
struct capped_text_notes {
  bool refusal_told = false;
  bool trimmed_in_place = false;
};

/// A capped file: where it is, and how it is opened.
struct capped_text_target {
  const char* path;
  capped_text_stream stream;  ///< Empty for a plain stream.
  capped_text_notes* notes;
  bool make_dirs = false;  ///< Whether missing directories on the way are made.
};

/// Opens the file, in one of the two modes, making it when it is missing. A link at its name is followed only when
/// root or the owner of the directory that holds it owns it (os_guard_name); a link that fails that is told of on
/// standard error, once until an open succeeds. Null, with errno, when it cannot be opened.
[[nodiscard]] VFILE* capped_text_open(const capped_text_target& target, const char* mode);

/// Writes `head` and `text` through to the file. A `file` that is closed, or fails, is opened again for a second try,
/// and is left closed when that fails too. A file that reaches `max_size` keeps its newer half, from the start of a
/// line; 0 means no cap. The half is written beside the file and takes its place, so that the file is never without
/// it; where there is no room for it there, the file is cut in place, and a line under `head` says so, once. Answers 0,
/// or -1.
int capped_text_append(vfile_ptr& file, const capped_text_target& target, std::string_view head, std::string_view text,
                       int64_t max_size);
