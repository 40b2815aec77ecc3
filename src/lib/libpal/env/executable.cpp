#include "libpal/env/executable.h"

#include <unistd.h>

#include <string>

#include "libpal/basic/log.h"
#include "libpal/env/environment.h"
#include "libpal/os/path_buffer.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/text_file.h"
#include "libpal/string/cmdline.h"

namespace {

constexpr int LOG_FAILURE = LOG2_VERB | LOG2_F_ERRNO;

bool is_program(const char* path) { return os_access(path, X_OK) == 0 && os_file_exist(path) == 1; }

/// Empty when no directory of PATH has it.
std::string search_path(const char* name) {
  for (const std::string_view dir : sv_tokens(sv_of(os_getenv("PATH")), ":")) {
    std::string candidate = std::string{dir} + '/' + name;
    if (is_program(candidate.c_str())) return candidate;
  }
  return {};
}

}  // namespace

int os_exe_get_path(char* buf, size_t size) {
  char path[PL_MAX_PATH];
  return os_readlink("/proc/self/exe", path, sizeof path) > 0 ? store_path(buf, size, path)
                                                              : os_exe_get_name(buf, size);
}

int os_exe_get_name(char* buf, size_t size) {
  PL_LOG(LOG_FAILURE, "readlink /proc/self/exe error: ");
  const std::string started_as = text_of_file("/proc/self/cmdline");
  if (started_as.empty()) {
    PL_LOG(LOG_FAILURE, "os_cat /proc/self/cmdline error: ");
    return -1;
  }
  if (started_as.starts_with('/')) return store_path(buf, size, started_as);

  char dir[PL_MAX_PATH];
  if (os_getcwd(dir, sizeof dir) == nullptr) {
    PL_LOG(LOG_FAILURE, "getcwd error:");
    return -1;
  }
  const std::string path = std::string{dir} + '/' + started_as;
  const size_t separator = path.rfind('/');
  const std::string parent = path.substr(0, separator);
  if (*os_realpath(parent.c_str(), dir) == '\0') {
    PL_LOG(LOG_FAILURE, "realpath [%s] error:", parent.c_str());
    return -1;
  }
  return store_path(buf, size, dir + path.substr(separator));
}

int os_exe_get_dir(char* buf, size_t size) {
  char path[PL_MAX_PATH];
  if (os_exe_get_path(path, sizeof path) != 0) {
    PL_LOG(LOG_FAILURE, "os_exe_get_name error:");
    return -1;
  }
  const std::string_view text = path;
  return store_path(buf, size, text.substr(0, text.rfind('/')));
}

int os_chdir_exe() {
  char dir[PL_MAX_PATH];
  if (os_exe_get_dir(dir, sizeof dir) != 0) return -1;
  return os_chdir(dir[0] != '\0' ? dir : "/");
}

char* os_cmdline_join(int argc, const char* const* argv, char* buf, size_t size) {
  char line[PL_MAX_PATH];
  return sv_store_cut(buf, size, str_join_args(argc, argv, line, sizeof line));
}

int os_which(const char* name, char* out) {
  const std::string found = name[0] == '/' ? name : search_path(name);
  char real[PL_MAX_PATH];
  const bool resolved = *os_realpath(found.c_str(), real) != '\0';
  sv_store_cut(out, PL_MAX_PATH, resolved ? real : name);
  return resolved ? 0 : -1;
}

int os_which2(const char* line, char* out) {
  char word[PL_MAX_PATH];
  if (!sv_store(word, sizeof word, line)) return store_path(out, PL_MAX_PATH, line);
  const char* const word_end = str_chop_first_word(word);
  const std::string name{sv_unwrap(word, '"', '"')};
  if (name.starts_with('/')) return store_path(out, PL_MAX_PATH, line);

  char program[PL_MAX_PATH];
  const int found = os_which(name.c_str(), program);
  const std::string rest = word_end != nullptr ? std::string{" "} + (word_end + 1) : "";
  return store_path(out, PL_MAX_PATH, program + rest) == 0 ? found : -1;
}
