#include "libpal/os/command.h"

#include <cerrno>
#include <cstring>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/process.h"
#include "libpal/string/bounded.h"
#include "libpal/string/edit.h"

namespace {

constexpr size_t COMMAND_SIZE = 8192;

struct captured_run {
  int result;
  os_text out;
  os_text err;
};

captured_run run_captured(const char* command_line) {
  char* out = nullptr;
  char* err = nullptr;
  const int result = os_system_capture(command_line, &out, &err);
  return {result, os_text{out}, os_text{err}};
}

}  // namespace

int os_system_capture(const char* command_line, char** out, char** err) {
  return os_popen_capture_argv(command_line, out, err);
}

int os_system_buf(const char* command_line, char* out, size_t* out_size, char* err) {
  // Without room for the NUL there is nowhere to tell what the command said.
  if (out == nullptr || out_size == nullptr || *out_size == 0 || err == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const captured_run run = run_captured(command_line);
  str_safecopy(out, *out_size, run.out ? run.out.get() : "");
  *out_size = std::strlen(out) + 1;
  str_safecopy(err, OS_SYSTEM_ERROR_SIZE, run.err ? run.err.get() : "");
  str_trim(err);
  return run.result;
}

int os_system_dbg(const char* command_line) {
  const captured_run run = run_captured(command_line);
  PL_LOG(LOG2_DBG, "cmd=[%s] ret=%d\n", command_line, run.result);
  if (run.out) PL_LOG(LOG2_DBG, "info=[%s]\n", run.out.get());
  if (run.err) PL_LOG(LOG2_DBG, "err=[%s]\n", run.err.get());
  return run.result;
}

int os_system_fmt(const char* fmt, ...) {
  char command[COMMAND_SIZE];
  va_list args;
  va_start(args, fmt);
  const int length = str_vsprintf_s(command, sizeof command, fmt, args);
  va_end(args);
  return length >= 0 && length < std::ssize(command) ? os_system(command) : -1;
}

int os_system2(const char* command) { return os_system1(command); }
