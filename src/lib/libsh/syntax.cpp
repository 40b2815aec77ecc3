#include "libsh/syntax.h"

#include "libpal/string/str_vector.h"
#include "libpal/string/view.h"
#include "libsh/alias.h"
#include "libsh/libsh.h"

namespace {

constexpr std::string_view BLANKS = " \t";
constexpr size_t MAX_ASSIGNMENT_PART = 254;

bool fits_assignment(std::string_view part) { return !part.empty() && part.size() <= MAX_ASSIGNMENT_PART; }

}  // namespace

std::optional<std::vector<std::string>> libsh_split(std::string_view text, const char* separators) {
  scoped_str_vector fields;
  if (str_split_esape(std::string{text}.c_str(), separators, "\"'", &fields) != 0) return {};

  std::vector<std::string> pieces;
  for (const char* const field : fields) pieces.emplace_back(sv_trim(field));
  return pieces;
}

bool libsh_is_comment(std::string_view line) { return sv_trim_left(line).starts_with('#'); }

std::optional<std::vector<std::string>> libsh_split_line(std::string_view line) {
  if (libsh_is_comment(line)) return std::vector<std::string>{};

  std::optional<std::vector<std::string>> commands = libsh_split(line, ";");
  if (commands) std::erase_if(*commands, [](const std::string& text) { return text.empty() || text.starts_with('#'); });
  return commands;
}

std::string libsh_first_word(std::string_view command) { return std::string{sv_cut(command, ' ').before}; }

std::optional<std::string> libsh_expand_alias(std::string_view command) {
  std::string expanded{command};
  if (const libsh_alias* const alias = libsh_alias_find(libsh_first_word(command))) {
    expanded.replace(0, alias->name.size(), alias->value);
  }
  if (expanded.size() >= LIBSH_MAX_LINE) return {};
  return expanded;
}

std::optional<libsh_assignment> libsh_parse_assignment(std::string_view command) {
  const sv_halves parts = sv_cut(command, '=');
  const std::string_view name = parts.before;
  const std::string_view value = parts.after;
  if (!fits_assignment(name) || sv_contains_any(name, BLANKS)) return {};
  if (!fits_assignment(value) || sv_contains(BLANKS, value.front()) || sv_contains(value, '=')) return {};
  return libsh_assignment{.name = name, .value = value};
}
