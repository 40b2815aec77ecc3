// The commands "system2" and "system3".

#include <unistd.h>

#include <cstdio>
#include <span>

#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/env/executable.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/process.h"
#include "libpal/string/url.h"
#include "libsh/commands/captured_streams.h"
#include "libsh/commands/commands.h"
#include "libsh/interpreter.h"
#include "libsh/state.h"
#include "libsh/syntax.h"

namespace {

using stage_list = std::span<const std::string>;

/// Hands over what the pipeline printed, each a text for os_free or null.
using pipeline_runner = int (*)(libsh_ctx* session, stage_list stages, char** out, char** err);

bool is_shell_command(const std::string& stage) { return libsh_cmd_find(libsh_first_word(stage).c_str()) != nullptr; }

/// That program runs this shell's commands for other shells.
bool zbsh_installed() {
  char path[PL_MAX_PATH];
  return os_which("zbsh", path) == 0 && path[0] == '/' && access(path, X_OK) == 0;
}

int run_programs(libsh_ctx* session, stage_list stages, char** out, char** err) {
  std::string command;
  for (const std::string& stage : stages) {
    // An empty stage is the middle of the operator "||", which no blank may part.
    if (&stage != stages.data()) command += command.ends_with('|') ? "|" : " |";
    if (is_shell_command(stage) && zbsh_installed()) command += "zbsh ";
    command += stage;
  }
  if (command.size() >= LIBSH_MAX_LINE) return libsh_report_long_line(session);
  return os_popen_capture_sh(command.c_str(), out, err);
}

int run_stages(libsh_ctx* session, stage_list stages, captured_streams& streams) {
  for (const std::string& stage : stages) {
    if (stage.starts_with('#')) continue;
    if (!is_shell_command(stage)) {
      PL_LOG(LOG2_ERR, "func=[%s] not imp!", url_masked(libsh_first_word(stage)).c_str());
      return -1;
    }
    streams.next_stage();
    if (const int result = exec_command2(session, stage.c_str()); result != 0) return result;
  }
  return 0;
}

int run_commands(libsh_ctx* session, stage_list stages, char** out, char** err) {
  static bool running = false;
  if (running) {
    session->printf_proc(session->conn, "error: system3 cannot be nested\n");
    return -1;
  }
  running = true;
  const scope_exit done{[] { running = false; }};

  if (g_libsh.before_pipeline != nullptr) g_libsh.before_pipeline();
  captured_streams streams{session};
  int result = -1;
  if (streams) {
    result = run_stages(session, stages, streams);
    streams.take(out, err);
  }
  if (g_libsh.after_pipeline != nullptr) g_libsh.after_pipeline();
  return result;
}

void print_captured(const os_text& text, FILE* stream) {
  if (text) std::fputs(text.get(), stream);
  std::fflush(stream);
}

int run_pipeline(libsh_ctx* session, int argc, char** argv, const char* name, pipeline_runner run) {
  const bool help = libsh_asks_for_help(&session->options, argc, argv);
  if (help || session->options.index >= argc) {
    session->printf_proc(session->conn, "system2 \"cmd|cmd2|cmd3\"\n%s\n-h: Display this help\n",
                         libsh_cmd_help_text(name));
    return help ? 0 : 1;
  }
  const std::optional<std::vector<std::string>> stages = libsh_split(argv[session->options.index], "|");
  if (!stages) {
    PL_LOG(LOG2_ERR, "synatx error");
    return -1;
  }

  char* out = nullptr;
  char* err = nullptr;
  const int result = run(session, *stages, &out, &err);
  print_captured(os_text{out}, stdout);
  print_captured(os_text{err}, stderr);
  return result;
}

}  // namespace

int cmd_system2(libsh_ctx* session, int argc, char** argv) {
  return run_pipeline(session, argc, argv, "system2", run_programs);
}

int cmd_system3(libsh_ctx* session, int argc, char** argv) {
  return run_pipeline(session, argc, argv, "system3", run_commands);
}
