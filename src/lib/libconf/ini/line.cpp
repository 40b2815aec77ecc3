#include "libconf/ini/line.h"

#include "libpal/string/view.h"

namespace {

constexpr std::string_view COMMENT_STARTS = "#;";

/// `text` is trimmed, and the answer lies in it. A closing quote may be missing, and what follows one is ignored.
std::string_view parse_value(std::string_view text) {
  for (const std::string_view quote : {"\"", "'"}) {
    std::string_view rest = text;
    if (sv_consume(rest, quote) && !rest.empty() && !rest.starts_with(quote)) return sv_take_until(rest, quote);
  }
  const std::string_view plain = sv_trim(sv_take_until(text, COMMENT_STARTS));
  return plain == "\"\"" || plain == "''" ? plain.substr(plain.size()) : plain;
}

bool ends_in_comment(std::string_view text) {
  const ini_line line = ini_parse_line(text);
  if (line.kind != ini_line_kind::value) return line.kind == ini_line_kind::comment;
  return sv_contains_any({line.value.data() + line.value.size(), text.data() + text.size()}, COMMENT_STARTS);
}

bool reads_back_as(std::string_view text, const ini_line& meant) {
  return text.size() + 1 < INI_LINE_SIZE && !sv_contains_any(text, "\r\n") && !ini_line_continues(text) &&
         ini_parse_line(text) == meant;
}

}  // namespace

ini_line ini_parse_line(std::string_view text) {
  text = sv_trim(text);
  if (text.empty()) return {.kind = ini_line_kind::blank};
  if (sv_contains(COMMENT_STARTS, text.front())) return {.kind = ini_line_kind::comment};
  if (text.starts_with('[') && text.ends_with(']')) {
    return {.kind = ini_line_kind::section, .name = sv_trim(sv_cut(text.substr(1), ']').before)};
  }
  const sv_halves cut = sv_cut(text, '=');
  if (!cut.found || cut.before.empty()) return {.kind = ini_line_kind::malformed};
  return {.kind = ini_line_kind::value, .name = sv_trim(cut.before), .value = parse_value(sv_trim(cut.after))};
}

bool ini_line_continues(std::string_view text) { return sv_trim_right(text).ends_with('\\') && !ends_in_comment(text); }

std::optional<std::string> ini_section_line(std::string_view name) {
  const std::string text = sv_join({"[", name, "]"}, "");
  if (reads_back_as(text, {.kind = ini_line_kind::section, .name = name})) return text + '\n';
  return std::nullopt;
}

std::optional<std::string> ini_value_line(std::string_view name, std::string_view value, std::string_view sign) {
  for (const std::string_view quote : {"", "\"", "'"}) {
    const std::string text = sv_join({name, sign, quote, value, quote}, "");
    if (reads_back_as(text, {.kind = ini_line_kind::value, .name = name, .value = value})) return text + '\n';
  }
  return std::nullopt;
}
