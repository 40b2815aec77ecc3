#include "libsh/option_scan.h"

#include "libpal/string/view.h"

int libsh_next_option(libsh_option_scan* scan, int argc, char* const* argv, std::string_view letters) {
  if (scan->index >= argc) return LIBSH_OPTIONS_END;
  const std::string_view word = argv[scan->index];
  if (word.size() < 2 || !word.starts_with('-')) return LIBSH_OPTIONS_END;
  if (word == "--") {
    ++scan->index;
    return LIBSH_OPTIONS_END;
  }

  const char letter = word[++scan->offset];
  if (scan->offset + 1 == word.size()) *scan = {.index = scan->index + 1};
  return sv_contains(letters, letter) ? letter : '?';
}

bool libsh_asks_for_help(libsh_option_scan* scan, int argc, char* const* argv) {
  int option = 0;
  while (option != 'h' && option != LIBSH_OPTIONS_END) option = libsh_next_option(scan, argc, argv, "h");
  return option == 'h';
}
