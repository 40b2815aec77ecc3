// How a line is taken apart. Nothing here runs a command or changes any state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The trimmed pieces between the separators that stand outside quotes; nothing when a quote is unbalanced.
std::optional<std::vector<std::string>> libsh_split(std::string_view text, const char* separators);

/// Whether the first character that is not blank is '#'.
bool libsh_is_comment(std::string_view line);

/// The commands of a line, without empty ones and comments. A comment line has none.
std::optional<std::vector<std::string>> libsh_split_line(std::string_view line);

/// What stands before the first space.
std::string libsh_first_word(std::string_view command);

/// The command, with an alias at its start replaced once; nothing when the result is too long to be run.
std::optional<std::string> libsh_expand_alias(std::string_view command);

struct libsh_assignment {
  std::string_view name;
  std::string_view value;
};

/// The two parts of a command NAME=value; nothing for any other.
std::optional<libsh_assignment> libsh_parse_assignment(std::string_view command);
