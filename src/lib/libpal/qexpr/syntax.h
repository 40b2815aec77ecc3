// The text of filter rules: reading it, checking it and writing it.
//
//   level <= 4              keeps what it describes
//   ! tag == pal            drops what it describes
//   ~ msg find "a b"        is disabled
//   @ rule_mode and         is a command, as is "@ include PATH"
//
// A newline or ';' ends a statement. '#' starts a comment that goes as far; one in single quotes may span lines.
// An `errbuf` is null, or has VERR_TEXT_SIZE bytes for the reason of a failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

enum qexpr_rule_kind { QEXPR_KEEP = 0, QEXPR_DROP = 1, QEXPR_COMMAND = 2 };

struct qexpr_rule {
  bool enabled;
  std::string name;  ///< Of the variable, or of the command.
  int opcode;
  std::string value;
  qexpr_rule_kind kind;
};

/// `literal` tells that the value stood in single quotes. Answers false, having filled the error text, to give up.
using qexpr_statement_fn = std::function<bool(qexpr_rule rule, bool literal)>;

[[nodiscard]] bool qexpr_parse(std::string_view text, const qexpr_statement_fn& take, char* errbuf);

/// Answers false.
[[gnu::format(printf, 2, 3)]] bool qexpr_fail(char* errbuf, const char* fmt, ...);

/// The line of a rule. Its value is escaped, and stands in `quote` where it needs to; that of
/// a condition always stands in single quotes when they are asked for, since they keep a '$' from being expanded.
std::string qexpr_rule_text(const qexpr_rule& rule, char quote);

/// Both answer 0, or -1. They run no command.
int qexpr_check_syntax(const char* text, char* errbuf);
int qexpr_check_file(const char* path, char* errbuf);

/// The rules one to a line, without comments, in a text that the caller frees with os_free; or null.
[[nodiscard]] char* qexpr_format_rules(const char* text, char* errbuf);
[[nodiscard]] char* qexpr_format_file(const char* path, char* errbuf);

/// The text of a rule file, for os_free; or null.
[[nodiscard]] char* qexpr_read_file(const char* path, char* errbuf);
