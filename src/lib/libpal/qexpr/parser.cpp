// Reads the text of filter rules.
#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/qexpr/operators.h"
#include "libpal/qexpr/syntax.h"
#include "libpal/string/bounded.h"
#include "libpal/string/escape.h"
#include "libpal/string/view.h"

namespace {

constexpr std::string_view BLANKS = " \t\r";
constexpr std::string_view STATEMENT_ENDS = "\n;#";
constexpr std::string_view TOKEN_ENDS = " \t\r\n;#";

/// Where in a statement the parser is. The messages show these numbers.
enum parser_state {
  BETWEEN_STATEMENTS = 0,
  BEFORE_NAME = 1,
  IN_NAME = 2,
  BEFORE_OPERATOR = 3,
  IN_OPERATOR = 4,
  BEFORE_VALUE = 5,
  IN_VALUE = 6,
};

bool is_blank(char c) { return sv_contains(BLANKS, c); }
bool is_word_char(char c) { return ascii_is_letter(c) || ascii_is_digit(c); }
bool is_name_start(char c) { return ascii_is_letter(c) || c == '_'; }
bool is_name_char(char c) { return is_word_char(c) || sv_contains(".@_-", c); }
bool is_symbol(char c) { return sv_contains("=!<>", c); }

std::string decode_escapes(const std::string& raw) {
  // The rule keeps a C string, so an escaped NUL ends a value, and one that starts with it would be nothing at all.
  const std::string value = str_unescape_cstr(raw.c_str());
  if (!value.starts_with('\0')) return value.substr(0, value.find('\0'));
  PL_LOG(LOG2_DBG, "avg2=%s escape fail\n", raw.c_str());
  return raw;
}

class rule_parser {
 public:
  rule_parser(std::string_view text, char* errbuf) : text_(text), rest_(text), errbuf_(errbuf) {}

  bool run(const qexpr_statement_fn& take) {
    while (skip_to_statement()) {
      if (rest_.empty()) return true;
      qexpr_rule rule{};
      bool literal = false;
      if (!read_head(rule) || !read_operator(rule) || !read_value(rule, literal)) return false;
      if (!take(std::move(rule), literal)) return false;
    }
    return false;
  }

 private:
  char peek() const { return rest_.empty() ? '\0' : rest_.front(); }
  bool at_one_of(std::string_view set) const { return sv_contains(set, peek()); }

  std::string_view take_while(bool (*belongs)(char)) {
    const std::string_view run{rest_.begin(), std::ranges::find_if_not(rest_, belongs)};
    rest_.remove_prefix(run.size());
    return run;
  }

  std::string_view done() const { return text_.substr(0, text_.size() - rest_.size()); }
  int line() const { return static_cast<int>(std::ranges::count(done(), '\n')) + 1; }
  int column() const { return static_cast<int>(done().size() - (done().rfind('\n') + 1)) + 1; }

  bool incomplete(parser_state state) const {
    return qexpr_fail(errbuf_, "%d:0 mode=%d Incomplete expression error", line(), state);
  }

  bool unexpected(parser_state state, const std::string& complaint) const {
    if (rest_.empty()) return incomplete(state);
    return qexpr_fail(errbuf_, "%d:%d [%c-0x%2x] %s", line(), column(), peek(), static_cast<uint8_t>(peek()),
                      complaint.c_str());
  }

  bool syntax_error(parser_state state) const { return unexpected(state, str_format("syntax error=%d", state)); }

  bool skip_to_statement() {
    while (true) {
      rest_ = sv_trim_left(rest_, " \t\r\n;");
      if (peek() == '#') {
        sv_take_until(rest_, "\n;");
      } else if (sv_consume(rest_, "'")) {
        sv_take_until(rest_, "'");
        if (!sv_consume(rest_, "'")) return incomplete(BETWEEN_STATEMENTS);
      } else {
        return true;
      }
    }
  }

  /// The marks and the name.
  bool read_head(qexpr_rule& rule) {
    rule.enabled = !sv_consume(rest_, "~");
    take_while(is_blank);
    if (!rule.enabled && !at_one_of("!@") && !is_name_start(peek())) {
      return unexpected(BEFORE_NAME, "error:  ban_cmd character cannot appear");
    }
    if (sv_consume(rest_, "!")) {
      rule.kind = QEXPR_DROP;
    } else if (sv_consume(rest_, "@")) {
      rule.kind = QEXPR_COMMAND;
    }
    take_while(is_blank);
    if (!is_name_start(peek())) return unexpected(BEFORE_NAME, "error: Var must start with letter or underscore");

    rule.name = take_while(is_name_char);
    return is_blank(peek()) || (rule.kind != QEXPR_COMMAND && is_symbol(peek())) || syntax_error(IN_NAME);
  }

  bool read_operator(qexpr_rule& rule) {
    if (rule.kind == QEXPR_COMMAND) return true;
    take_while(is_blank);
    std::string name{take_while(is_symbol)};
    if (name.empty() || name == "!") name += take_while(is_word_char);
    if (name.empty()) return syntax_error(BEFORE_OPERATOR);

    const bool may_touch_value = sv_contains("=<>", name.front());
    if (!may_touch_value && !at_one_of(TOKEN_ENDS)) return syntax_error(IN_OPERATOR);
    rule.opcode = qexpr_opcode_code(name.c_str());
    return rule.opcode >= 0 || qexpr_fail(errbuf_, "%d:0 opcode=[%s] Unsupported", line(), name.c_str());
  }

  bool read_value(qexpr_rule& rule, bool& literal) {
    take_while(is_blank);
    if (rest_.empty() || at_one_of(STATEMENT_ENDS)) return syntax_error(BEFORE_VALUE);

    literal = peek() == '\'';
    std::string raw;
    if (!at_one_of("\"'")) {
      raw = sv_take_until(rest_, TOKEN_ENDS);
    } else if (!read_quoted(raw)) {
      return incomplete(IN_VALUE);
    }
    rule.value = decode_escapes(raw);
    take_while(is_blank);
    return rest_.empty() || at_one_of(STATEMENT_ENDS) || syntax_error(IN_VALUE);
  }

  /// Answers false when the line ends before the closing quote.
  bool read_quoted(std::string& raw) {
    size_t end = 1;
    while (end < rest_.size() && rest_[end] != rest_.front() && rest_[end] != '\n') end += rest_[end] == '\\' ? 2 : 1;
    if (end >= rest_.size() || rest_[end] == '\n') return false;
    raw = rest_.substr(1, end - 1);
    rest_.remove_prefix(end + 1);
    return true;
  }

  const std::string_view text_;
  std::string_view rest_;
  char* const errbuf_;
};

}  // namespace

bool qexpr_parse(std::string_view text, const qexpr_statement_fn& take, char* errbuf) {
  return rule_parser{text, errbuf}.run(take);
}

bool qexpr_fail(char* errbuf, const char* fmt, ...) {
  if (errbuf == nullptr) return false;
  va_list args;
  va_start(args, fmt);
  str_vsprintf_s2(errbuf, VERR_TEXT_SIZE, fmt, args);
  va_end(args);
  return false;
}
