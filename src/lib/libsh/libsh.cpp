#include "libsh/libsh.h"

#include <unistd.h>

#include <utility>

#include "liblog/setup.h"
#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libsh/alias.h"
#include "libsh/commands/commands.h"
#include "libsh/complete.h"
#include "libsh/environment.h"
#include "libsh/ledit/ledit.h"
#include "libsh/ledit/screen.h"
#include "libsh/state.h"

constinit libsh_state g_libsh{};

namespace {

void create_registries() {
  g_libsh.variables = dvar_mgr_new();
  g_libsh.views = rvar_mgr_new();
  g_libsh.callables = fvar_mgr_new();
  if (g_libsh.variables == nullptr || g_libsh.views == nullptr || g_libsh.callables == nullptr) {
    PL_LOG(LOG2_CRIT, "malloc failed\n");
  }
}

}  // namespace

int libsh_init(const libsh_params* params) {
  PL_LOG(LOG2_VERB, "==>\n");
  if (std::exchange(g_libsh.initialised, true)) return 0;

  const char* const prompt = params == nullptr ? "" : params->prompt;
  str_safecopy2(g_libsh.prompt, sizeof g_libsh.prompt, prompt != nullptr ? prompt : ">");
  init_envv(environ);
  ledit_completion_register(libsh_complete);
  ledit_prompt_color_set(LEDIT_COLOR_GREEN | LEDIT_COLOR_BRIGHT);
  alias_init();

  create_registries();
  log2_add_dvar(g_libsh.variables);
  libsh_register_views();
  libsh_register_callables();
  return 0;
}

int libsh_exit() {
  if (!std::exchange(g_libsh.initialised, false)) return 0;

  libsh_alias_free_all();
  libsh_env_free();
  dvar_mgr_free(std::exchange(g_libsh.variables, nullptr));
  rvar_mgr_free(std::exchange(g_libsh.views, nullptr));
  fvar_mgr_free(std::exchange(g_libsh.callables, nullptr));
  PL_LOG(LOG2_VERB, "<==\n");
  return 0;
}

void libsh_ensure_init() {
  if (!g_libsh.initialised) libsh_init(nullptr);
}

int libsh_set_app_cmds(const libsh_cmd* table) {
  g_libsh.app_cmds = table;
  return 0;
}

int libsh_set_exit_hook(libsh_exit_hook hook) {
  g_libsh.exit_hook = hook;
  return 0;
}

void libsh_run_exit_hook() {
  if (g_libsh.exit_hook != nullptr) g_libsh.exit_hook();
}

void libsh_set_pipeline_hooks(void (*before)(), void (*after)()) {
  g_libsh.before_pipeline = before;
  g_libsh.after_pipeline = after;
}

std::span<const libsh_cmd> libsh_cmd_rows(const libsh_cmd* table) {
  size_t count = 0;
  while (table != nullptr && table[count].name != nullptr) ++count;
  return {table, count};
}

const libsh_cmd* libsh_cmd_find(const char* name) {
  for (const libsh_cmd* const table : {+libsh_builtin_cmds, g_libsh.app_cmds}) {
    for (const libsh_cmd& row : libsh_cmd_rows(table)) {
      if (sv_of(name) == row.name) return &row;
    }
  }
  return nullptr;
}

libsh_handler libsh_cmd_handler(const char* name) {
  const libsh_cmd* const row = libsh_cmd_find(name);
  return row != nullptr ? row->handler : nullptr;
}

const char* libsh_cmd_help_text(const char* name) {
  const libsh_cmd* const row = libsh_cmd_find(name);
  return row != nullptr ? row->description : "get cmd help failed";
}

int libsh_dvar_add(dvar* variable) { return g_libsh.initialised ? dvar_mgr_add(g_libsh.variables, variable) : -1; }

int libsh_rvar_add(const rvar* view) { return g_libsh.initialised ? rvar_mgr_add(g_libsh.views, view) : -1; }

int libsh_fvar_add(const fvar* callable) {
  return g_libsh.initialised ? fvar_mgr_add(g_libsh.callables, callable) : -1;
}

int libsh_dvar_set(const char* name, const char* value, char* error) {
  libsh_ensure_init();
  return dvar_mgr_set(g_libsh.variables, name, value, error);
}

char* libsh_dvar_json() {
  libsh_ensure_init();
  return dvar_mgr_json(g_libsh.variables);
}
