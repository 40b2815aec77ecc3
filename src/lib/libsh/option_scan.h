// The option parser of command handlers. Unlike getopt it keeps no global state, so commands can run commands.
#pragma once

#include <string_view>

inline constexpr int LIBSH_OPTIONS_END = -1;

struct libsh_option_scan {
  size_t offset = 0;  ///< How far a word of several options has been read.
  int index = 1;      ///< Once the options have ended, the first argument after them.
};

/// The next option: its letter when `letters` holds it, else '?'. The options end before the first word that is no
/// option, and after "--".
int libsh_next_option(libsh_option_scan* scan, int argc, char* const* argv, std::string_view letters);

/// Reads the options of a command whose only one is "-h", and answers whether that is among them.
bool libsh_asks_for_help(libsh_option_scan* scan, int argc, char* const* argv);
