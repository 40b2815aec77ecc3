// The small text files in which the system describes itself.
#pragma once

#include <string>

#include "libpal/memory/alloc.h"
#include "libpal/os/whole_file.h"
#include "libpal/string/view.h"

/// Empty when the file cannot be read.
inline std::string text_of_file(const std::string& path) {
  return std::string{sv_of(os_text{os_cat(path.c_str())}.get())};
}

/// Trimmed.
inline std::string first_line_of_file(const std::string& path) {
  return std::string{sv_trim(sv_cut(text_of_file(path), '\n').before)};
}

/// What follows `prefix` in the first line that starts with it; empty when none does.
inline std::string_view rest_of_line(std::string_view text, std::string_view prefix) {
  for (std::string_view line : sv_tokens(text, "\n")) {
    if (sv_consume(line, prefix)) return line;
  }
  return {};
}
