// What the parts of the shell library share. Private to it.
#pragma once

#include "libpal/value/registry.h"
#include "libsh/libsh.h"

struct libsh_state {
  bool initialised;
  char prompt[32];
  const libsh_cmd* app_cmds;
  libsh_exit_hook exit_hook;
  void (*before_pipeline)();
  void (*after_pipeline)();

  // Owned from libsh_init to libsh_exit.
  dvar_mgr* variables;
  rvar_mgr* views;
  fvar_mgr* callables;
};

extern libsh_state g_libsh;

/// Starts the library when nobody has.
void libsh_ensure_init();

void libsh_run_exit_hook();
