// Checks and writes the text of filter rules.
#include "libpal/memory/alloc.h"
#include "libpal/os/whole_file.h"
#include "libpal/qexpr/operators.h"
#include "libpal/qexpr/syntax.h"
#include "libpal/string/bounded.h"
#include "libpal/string/escape.h"
#include "libpal/string/view.h"

namespace {

bool needs_quotes(std::string_view value) {
  return value.empty() || sv_contains_any(value, " ;#") || sv_contains("\"'", value.front());
}

std::string quoted(std::string_view value, char quote) {
  std::string text{quote};
  for (const char c : value) {
    if (c == quote) text += '\\';
    text += c;
  }
  return text + quote;
}

}  // namespace

std::string qexpr_rule_text(const qexpr_rule& rule, char quote) {
  std::string value = str_escape_tab_imp(rule.value);
  const bool guards_dollar = rule.kind != QEXPR_COMMAND && quote == '\'';
  if (guards_dollar || needs_quotes(value)) value = quoted(value, quote);

  const char* const disabled = rule.enabled ? "" : "~ ";
  if (rule.kind == QEXPR_COMMAND) return str_format("%s@ %s %s\n", disabled, rule.name.c_str(), value.c_str());
  return str_format("%s%s %s %s %s\n", disabled, rule.kind == QEXPR_DROP ? "!" : "", rule.name.c_str(),
                    qexpr_opcode_name(rule.opcode), value.c_str());
}

char* qexpr_read_file(const char* path, char* errbuf) {
  char* const text = os_cat_bin_str(path);
  if (text == nullptr) qexpr_fail(errbuf, "file open failed");
  return text;
}

int qexpr_check_syntax(const char* text, char* errbuf) {
  const auto ignore = [](const qexpr_rule& /*rule*/, bool /*literal*/) { return true; };
  return qexpr_parse(sv_of(text), ignore, errbuf) ? 0 : -1;
}

int qexpr_check_file(const char* path, char* errbuf) {
  const os_text text{qexpr_read_file(path, errbuf)};
  return text ? qexpr_check_syntax(text.get(), errbuf) : -1;
}

char* qexpr_format_rules(const char* text, char* errbuf) {
  std::string lines;
  const auto add_line = [&lines](const qexpr_rule& rule, bool literal) {
    const bool keeps_dollar = rule.kind != QEXPR_COMMAND && literal && sv_contains(rule.value, '$');
    lines += qexpr_rule_text(rule, keeps_dollar ? '\'' : '"');
    return true;
  };
  return qexpr_parse(sv_of(text), add_line, errbuf) ? sv_dup(lines) : nullptr;
}

char* qexpr_format_file(const char* path, char* errbuf) {
  const os_text text{qexpr_read_file(path, errbuf)};
  return text ? qexpr_format_rules(text.get(), errbuf) : nullptr;
}
