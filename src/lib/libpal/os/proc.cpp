#include "libpal/os/proc.h"

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "libpal/basic/limits.h"
#include "libpal/env/executable.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file_stat.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/whole_file.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"

namespace {

std::string proc_path(pid_t pid, const char* name) {
  return str_format("/proc/%u/%s", static_cast<unsigned>(pid), name);
}

std::string quoted_if_needed(std::string_view argument) {
  if (!sv_contains_any(argument, " \t'\"")) return std::string{argument};
  std::string quoted{'"'};
  for (const char c : argument) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

pid_t os_getpid2() { return getpid(); }

bool os_proc_exists(pid_t pid) { return access(proc_path(pid, "").c_str(), F_OK) == 0; }

int os_proc_exe(pid_t pid, char* path) {
  return os_readlink(proc_path(pid, "exe").c_str(), path, PL_MAX_PATH) < 0 ? -1 : 0;
}

int os_proc_cmdline(pid_t pid, char* text, size_t size) {
  size_t length = 0;
  const os_text bytes{os_cat_bin(proc_path(pid, "cmdline").c_str(), &length)};
  if (!bytes || size == 0) return -1;

  using std::operator""sv;
  constexpr std::string_view NUL = "\0"sv;
  std::string_view arguments{bytes.get(), length};
  if (arguments.ends_with(NUL)) arguments.remove_suffix(1);
  std::string line;
  for (const std::string_view argument : sv_split(arguments, NUL)) line += quoted_if_needed(argument) + ' ';
  line.pop_back();
  sv_store_cut(text, size, line);
  return 0;
}

vec_u32* os_proc_find_by_exe(const char* program) {
  char path[PL_MAX_PATH];
  if (os_which(program, path) != 0) return nullptr;
  const pl_owner<DIR, closedir> processes{opendir("/proc/")};
  pl_owner<vec_u32, vec_ops<uint32_t>::destroy> found{vec_u32_new(0)};
  if (!processes || !found) return nullptr;

  while (const dirent* const entry = readdir(processes.get())) {
    const std::optional<pid_t> pid = sv_to_int<pid_t>(entry->d_name);
    char exe[PL_MAX_PATH];
    if (!pid || os_proc_exe(*pid, exe) != 0 || !os_is_same_file(exe, path)) continue;
    if (vec_u32_push(found.get(), *pid) < 0) return nullptr;
  }
  return found.release();
}

bool os_proc_kill(pid_t pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }
