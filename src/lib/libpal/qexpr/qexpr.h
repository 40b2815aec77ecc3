// A filter: a list of rules that decides whether a record is dropped. syntax.h describes their text.
//
// Threads may evaluate, dump and copy a filter while one other thread loads rules into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/qexpr/syntax.h"
#include "libpal/value/value.h"

struct qexpr;
struct str_map;

/// Any of the maps may be null. Where there are maps of variables, a rule must name a variable that one of them holds.
struct qexpr_ctx {
  const str_map* typed_variables;  ///< The values point to value2 records.
  const str_map* text_variables;
  const str_map* expansions;  ///< Texts for the $names in values, which come before date words and the environment.
  bool debug;
  bool ignore_case;
};

enum qexpr_rule_mode {
  QEXPR_MODE_OR = 0,   ///< The first condition that holds decides. Without any rule, everything is dropped.
  QEXPR_MODE_AND = 1,  ///< The first condition that fails decides. Without any rule, everything is kept.
};

/// `ctx` outlives the filter. Without one, case is ignored.
[[nodiscard]] qexpr* qexpr_create(const qexpr_ctx* ctx);
void qexpr_destroy(qexpr* q);
using qexpr_ptr = pl_owner<qexpr, qexpr_destroy>;

/// Each replaces all rules at once and answers 0, or answers -1 and changes nothing.
int qexpr_load_rules(qexpr* q, const char* text, char* errbuf);
int qexpr_load_file(qexpr* q, const char* path, char* errbuf);

/// Collects a rule for qexpr_commit. A command needs no operator. Answers 0; -1 for an unknown operator; -2 for a
/// variable that the context lacks.
int qexpr_add_rules(qexpr* q, bool enabled, const char* name, const char* operator_name, const char* value,
                    qexpr_rule_kind kind);
/// Runs the collected commands, and answers as qexpr_load_rules.
int qexpr_commit(qexpr* q, char* errbuf);
void qexpr_clear_pending(qexpr* q);

/// Gives `q` the rules and the mode of `other`.
void qexpr_copy_rules(qexpr* q, qexpr* other);
void qexpr_set_rule_mode(qexpr* q, qexpr_rule_mode mode);

/// Whether any condition is enabled.
bool qexpr_has_rules(qexpr* q);
/// The statements of the main text, that is, without those of an included file.
size_t qexpr_main_count(qexpr* q);

/// Is called with the filter locked. A command comes with opcode and kind 0.
using qexpr_rule_fn = void (*)(bool enabled, bool is_command, const char* name, int opcode, const char* value,
                               qexpr_rule_kind kind, void* user);
void qexpr_foreach_rule(qexpr* q, qexpr_rule_fn visit, void* user);

/// Is called with the filter locked. Answers a negative number when there is no such variable; its rule is skipped.
using qexpr_var_fn = int (*)(const char* name, value2* out, void* user);
/// Without `var_proc`, the variables are those of the context.
bool qexpr_filter_drop(qexpr* q, qexpr_var_fn var_proc, void* user);

/// The main rules, or all of them, in a text that the caller frees with os_free.
[[nodiscard]] char* qexpr_dump_main_rules(qexpr* q);
[[nodiscard]] char* qexpr_dump_rules_str(qexpr* q);
/// The CRC-64 of the text of all rules.
uint64_t qexpr_rules_crc(qexpr* q);
