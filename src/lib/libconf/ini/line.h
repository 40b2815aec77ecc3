// The grammar of one line of an INI file, in both directions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// The room for a line, its continuations, its newline and a NUL.
inline constexpr size_t INI_LINE_SIZE = 1024;

enum class ini_line_kind { blank, comment, section, value, malformed };

/// The texts point into the line.
struct ini_line {
  ini_line_kind kind;
  std::string_view name;
  std::string_view value;

  bool operator==(const ini_line&) const = default;
};

ini_line ini_parse_line(std::string_view text);

/// Whether the next line belongs to this one. A comment is never continued, not even one behind a value.
bool ini_line_continues(std::string_view text);

/// A line, with its newline, that reads back as exactly what was given; nothing when there is no such line.
std::optional<std::string> ini_section_line(std::string_view name);
std::optional<std::string> ini_value_line(std::string_view name, std::string_view value, std::string_view sign = "=");
