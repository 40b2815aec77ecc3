// Paths in buffers, for the file routines: one that does not fit is refused with ENAMETOOLONG, never cut.
#pragma once

#include <cerrno>

#include "libpal/string/path.h"
#include "libpal/string/view.h"

/// Answers 0, or -1 with `out` as it was.
inline int store_path(char* out, size_t size, std::string_view path) {
  if (sv_store(out, size, path)) return 0;
  errno = ENAMETOOLONG;
  return -1;
}

struct normalized_path {
  explicit normalized_path(std::string_view path) : valid(store_path(text, sizeof text, path) == 0) {
    if (valid) path_normalize(text);
  }

  char text[PL_MAX_PATH];
  const bool valid;
};
