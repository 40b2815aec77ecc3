#include "libpal/qexpr/qexpr.h"

#include <algorithm>
#include <optional>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/hash/crc.h"
#include "libpal/memory/alloc.h"
#include "libpal/qexpr/operators.h"
#include "libpal/qexpr/state.h"
#include "libpal/string/bounded.h"
#include "libpal/string/str_map.h"
#include "libpal/string/view.h"

namespace {

constexpr qexpr_ctx DEFAULT_CONTEXT{.ignore_case = true};

bool is_live_condition(const qexpr_rule& rule) { return rule.enabled && rule.kind != QEXPR_COMMAND; }

/// Whether the condition holds; nothing when its variable does not exist.
std::optional<bool> evaluate(const qexpr_ctx& ctx, const qexpr_rule& rule, qexpr_var_fn var_proc, void* user) {
  const char* const name = rule.name.c_str();
  value2 variable{};
  if ((var_proc != nullptr ? var_proc(name, &variable, user) : qexpr_context_variable(ctx, name, &variable)) < 0) {
    if (var_proc != nullptr) PL_LOG(LOG2_ERR, "var_proc get_arg1 [%s] failed\n", name);
    return std::nullopt;
  }

  const bool holds = qexpr_operate(variable, rule.value.c_str(), rule.opcode, ctx.ignore_case);
  if (ctx.debug) {
    char digits[QEXPR_NUMBER_TEXT_SIZE];
    PL_LOG(LOG2_DBG, "%s%s %s[%s] [%s] = %d\n", rule.kind == QEXPR_DROP ? "!" : "", qexpr_opcode_name(rule.opcode),
           name, qexpr_variable_text(variable, digits), rule.value.c_str(), holds);
  }
  return holds;
}

std::string list_text(const qexpr_rule_list& list) {
  std::string text;
  for (const qexpr_rule& rule : list) text += qexpr_rule_text(rule, rule.kind == QEXPR_COMMAND ? '\'' : '"');
  return text;
}

char* qexpr_dump_imp(qexpr* q, bool with_include) {
  if (!PL_VERIFY(q != nullptr, "q!=NULL")) return nullptr;
  const qexpr_rule_set rules = q->copy_of_active();
  std::string text = str_format("# rule_mode=%s\n", rules.mode == QEXPR_MODE_OR ? "or" : "and");
  text += "#main----------------------\n" + list_text(rules.main);
  if (with_include) text += "#include-------------------\n" + list_text(rules.include);
  return sv_dup(text + "#end-----------------------\n");
}

}  // namespace

qexpr* qexpr_create(const qexpr_ctx* ctx) {
  qexpr* const q = os_new<qexpr>();
  if (q != nullptr) q->ctx = ctx != nullptr ? ctx : &DEFAULT_CONTEXT;
  return q;
}

void qexpr_destroy(qexpr* q) { os_delete(q); }

int qexpr_context_variable(const qexpr_ctx& ctx, const char* name, value2* out) {
  const auto look_up = [name](const str_map* map) { return map != nullptr ? str_map_get(map, name) : nullptr; };
  if (const void* const typed = look_up(ctx.typed_variables)) {
    *out = *static_cast<const value2*>(typed);
    return 0;
  }
  *out = {.type = VALUE_TYPE_STRING, .value = {.text = static_cast<const char*>(look_up(ctx.text_variables))}};
  return out->value.text != nullptr ? 0 : -1;
}

void qexpr_copy_rules(qexpr* q, qexpr* other) { q->activate(other->copy_of_active()); }

void qexpr_set_rule_mode(qexpr* q, qexpr_rule_mode mode) {
  const std::lock_guard lock{q->mutex};
  q->active.mode = mode;
}

bool qexpr_has_rules(qexpr* q) {
  const std::lock_guard lock{q->mutex};
  return std::ranges::any_of(q->active.main, is_live_condition) ||
         std::ranges::any_of(q->active.include, is_live_condition);
}

size_t qexpr_main_count(qexpr* q) {
  const std::lock_guard lock{q->mutex};
  return q->active.main.size();
}

void qexpr_foreach_rule(qexpr* q, qexpr_rule_fn visit, void* user) {
  const std::lock_guard lock{q->mutex};
  for (const qexpr_rule& rule : q->active.main) {
    const bool is_command = rule.kind == QEXPR_COMMAND;
    visit(rule.enabled, is_command, rule.name.c_str(), rule.opcode, rule.value.c_str(),
          is_command ? QEXPR_KEEP : rule.kind, user);
  }
}

bool qexpr_filter_drop(qexpr* q, qexpr_var_fn var_proc, void* user) {
  const std::lock_guard lock{q->mutex};
  const bool deciding_outcome = q->active.mode == QEXPR_MODE_OR;
  bool has_conditions = false;
  bool drop = false;
  for (const qexpr_rule_list* list : {&q->active.main, &q->active.include}) {
    for (const qexpr_rule& rule : *list) {
      if (!is_live_condition(rule)) continue;
      has_conditions = true;
      const std::optional<bool> holds = evaluate(*q->ctx, rule, var_proc, user);
      if (!holds) continue;
      drop = *holds == (rule.kind == QEXPR_DROP);
      if (*holds == deciding_outcome) return drop;
    }
  }
  return has_conditions ? drop : q->active.mode == QEXPR_MODE_OR;
}

char* qexpr_dump_main_rules(qexpr* q) { return qexpr_dump_imp(q, false); }

char* qexpr_dump_rules_str(qexpr* q) { return qexpr_dump_imp(q, true); }

uint64_t qexpr_rules_crc(qexpr* q) {
  const os_text text{qexpr_dump_rules_str(q)};
  return text ? hash_crc64(text.get(), sv_of(text.get()).size(), 0) : 0;
}
