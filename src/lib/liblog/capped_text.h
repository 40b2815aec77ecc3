// Appending to a text file that must not outgrow a cap.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "libpal/vfile/vfile.h"

/// Both can read, since trimming reads back what it keeps.
inline constexpr const char* CAPPED_TEXT_APPEND = "a+b";
inline constexpr const char* CAPPED_TEXT_CREATE = "w+b";

/// Opens the file at `path`, in one of those two modes, as the log opens its own.
using capped_text_opener = std::function<VFILE*(const char* path, const char* mode)>;

/// A capped file: where it is, and how it is opened.
struct capped_text_target {
  const char* path;
  capped_text_opener open;
};

/// Writes `head` and `text` through to the file. A `file` that is closed, or fails, is opened again for a second try,
/// and is left closed when that fails too. A file that reaches `max_size` keeps its newer half, from the start of a
/// line; 0 means no cap. The half is written beside the file and takes its place, so that the file is never without
/// it. Answers 0, or -1.
int capped_text_append(vfile_ptr& file, const capped_text_target& target, std::string_view head, std::string_view text,
                       int64_t max_size);
