// Loads rules into a filter.
#include <cerrno>

#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/env/expand.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"
#include "libpal/os/whole_file.h"
#include "libpal/qexpr/operators.h"
#include "libpal/qexpr/state.h"
#include "libpal/string/str_map.h"
#include "libpal/string/view.h"

namespace {

constexpr int NO_SUCH_VARIABLE = -2;

bool accepts_variable(const qexpr_ctx& ctx, const char* name) {
  value2 ignored{};
  const bool has_variables = ctx.typed_variables != nullptr || ctx.text_variables != nullptr;
  return !has_variables || qexpr_context_variable(ctx, name, &ignored) == 0;
}

char* expansion_of(const char* name, void* filter) {
  const str_map* const map = static_cast<const qexpr*>(filter)->ctx->expansions;
  if (const char* const text = map != nullptr ? str_map_get_text(map, name) : nullptr) return os_strdup(text);

  char date[OS_TIME_TEXT_SIZE] = "";
  os_date_word_str(name, date, sizeof date);
  return date[0] != '\0' ? os_strdup(date) : str_var_env_getter(name, nullptr);
}

/// Answers as qexpr_add_rules, or -1 when memory runs out.
int qexpr_add_rule_code(qexpr* q, qexpr_rule_list& list, qexpr_rule rule, bool literal) {
  if (rule.kind != QEXPR_COMMAND && !accepts_variable(*q->ctx, rule.name.c_str())) return NO_SUCH_VARIABLE;
  if (rule.kind != QEXPR_COMMAND && !literal) {
    const os_text expanded{str_expand_vars_imp(rule.value.c_str(), expansion_of, q)};
    if (!expanded) return -1;
    rule.value = expanded.get();
  }
  list.push_back(std::move(rule));
  return 0;
}

bool qexpr_load_imp(qexpr* q, const char* text, qexpr_rule_list& list, char* errbuf) {
  const auto add = [&](const qexpr_rule& rule, bool literal) {
    const int result = qexpr_add_rule_code(q, list, rule, literal);
    if (result == NO_SUCH_VARIABLE) return qexpr_fail(errbuf, "var [%s] does not exist", rule.name.c_str());
    return result == 0 || qexpr_fail(errbuf, "expr malloc failed");
  };
  return qexpr_parse(sv_of(text), add, errbuf);
}

bool is_live_command(const qexpr_rule& rule) { return rule.enabled && rule.kind == QEXPR_COMMAND; }

/// Runs any command but the "include" of a main text.
bool run_command(const qexpr_rule& command, qexpr_rule_mode& mode, char* errbuf) {
  if (command.name == "include") return qexpr_fail(errbuf, "Only one level of include is supported");
  if (command.name != "rule_mode") return qexpr_fail(errbuf, "unsupprot cmd [%s] error", command.name.c_str());
  if (command.value != "or" && command.value != "and") {
    return qexpr_fail(errbuf, "rule_mode = %s error, [or and]", command.value.c_str());
  }
  mode = command.value == "or" ? QEXPR_MODE_OR : QEXPR_MODE_AND;
  return true;
}

bool include_file(qexpr* q, const char* name, qexpr_rule_set& rules, char* errbuf) {
  const os_text path{str_expand_vars(name)};
  if (!path) return qexpr_fail(errbuf, "expr malloc failed");
  const os_text text{os_cat_bin_str(path.get())};
  if (!text) return qexpr_fail(errbuf, "include [%s][%s] error: %s", name, path.get(), os_errno_str());

  qexpr_rule_list included;
  if (!qexpr_load_imp(q, text.get(), included, errbuf)) return false;
  for (qexpr_rule& rule : included) {
    if (is_live_command(rule) && !run_command(rule, rules.mode, errbuf)) return false;
    rules.include.push_back(std::move(rule));
  }
  return true;
}

}  // namespace

int qexpr_load_rules(qexpr* q, const char* text, char* errbuf) {
  if (qexpr_load_imp(q, text, q->pending, errbuf)) return qexpr_commit(q, errbuf);
  qexpr_clear_pending(q);
  return -1;
}

int qexpr_load_file(qexpr* q, const char* path, char* errbuf) {
  const os_text text{qexpr_read_file(path, errbuf)};
  return text ? qexpr_load_rules(q, text.get(), errbuf) : -1;
}

int qexpr_add_rules(qexpr* q, bool enabled, const char* name, const char* operator_name, const char* value,
                    qexpr_rule_kind kind) {
  const int opcode = kind == QEXPR_COMMAND ? 0 : qexpr_opcode_code(operator_name);
  if (opcode < 0) {
    PL_LOG(LOG2_ERR, "opcode=[%s] Unsupported", operator_name);
    return -1;
  }
  return qexpr_add_rule_code(q, q->pending, {enabled, name, opcode, value, kind}, false);
}

int qexpr_commit(qexpr* q, char* errbuf) {
  qexpr_rule_set rules{.mode = q->copy_of_active().mode, .main = std::exchange(q->pending, {})};
  for (const qexpr_rule& rule : rules.main) {
    if (!is_live_command(rule)) continue;
    const bool done = rule.name == "include" ? include_file(q, rule.value.c_str(), rules, errbuf)
                                             : run_command(rule, rules.mode, errbuf);
    if (!done) return -1;
  }
  q->activate(std::move(rules));
  return 0;
}

void qexpr_clear_pending(qexpr* q) { q->pending.clear(); }
