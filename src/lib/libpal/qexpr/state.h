// What a filter holds. Private to this folder.
#pragma once

#include <mutex>
#include <vector>

#include "libpal/qexpr/qexpr.h"

using qexpr_rule_list = std::vector<qexpr_rule>;

struct qexpr_rule_set {
  qexpr_rule_mode mode;
  qexpr_rule_list main;
  qexpr_rule_list include;
};

struct qexpr {
  const qexpr_ctx* ctx;
  qexpr_rule_list pending;  ///< Belongs to the thread that loads.

  /// Guards `active`. The binary log takes it inside the log's lock.
  std::mutex mutex;
  qexpr_rule_set active;

  qexpr_rule_set copy_of_active() {
    const std::lock_guard lock{mutex};
    return active;
  }

  void activate(qexpr_rule_set rules) {
    const std::lock_guard lock{mutex};
    active = std::move(rules);
  }
};

/// Looks a variable up in the maps of the context; as a qexpr_var_fn answers.
int qexpr_context_variable(const qexpr_ctx& ctx, const char* name, value2* out);
