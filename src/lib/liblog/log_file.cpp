/*
 * Keeps the log's file output, which is either a text stream or a capture file, chosen by the
 * ending of the path. Text lines come in through log_file_write, while a capture file is fed by a
 * record callback that is registered for as long as it is open. log_file_open works on copies of
 * the settings and takes the log's lock again only to install the result. The lock nests, so
 * routines that hold it can call others that take it.
 */
#include "liblog/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "libbsv/hook.h"
#include "libbsv/record.h"
#include "liblog/capped_text.h"
#include "liblog/section.h"
#include "liblog/trace.h"
#include "libpal/basic/assert.h"
#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/env/executable.h"
#include "libpal/env/expand.h"
#include "libpal/os/dir.h"
#include "libpal/os/file_stat.h"
#include "libpal/os/guarded_name.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/path.h"
#include "libpal/string/view.h"
#include "libpal/vfile/extension.h"

// Opening and pruning run outside the log's lock, so that what they have to say is not dropped.

namespace {

constexpr size_t HEAD_SIZE = 512;
constexpr int MIN_KEPT_FILES = 2;

// Variables are expanded before the test for an absolute path, so one that expands to such a path
// bypasses `dir`. With `dir` "/var/log", the name "a.log" becomes "/var/log/a.log".
std::string resolve_name(const char* name, const std::string& dir) {
  char expanded[PL_MAX_PATH];
  str_expand_vars_buf(name, expanded, sizeof expanded);
  const std::string joined = dir.empty() || path_is_absolute(expanded) ? expanded : dir + '/' + expanded;
  char path[PL_MAX_PATH];
  path_resolve(joined.c_str(), nullptr, path);
  log2_debug_printf("log_file_path=[%s] buf=[%s]\n", path, joined.c_str());
  return path;
}

void warn_of_unused_key() { PL_LOG(LOG2_WARN, "log.key cannot be attached: the log file is not enciphered\n"); }

/// The stream of a text log, with its key attached.
capped_text_stream text_stream(const std::string& key) {
  // The key is captured by value, so the stream maker does not depend on the caller's string. When
  // the key cannot be attached, the stream is still returned and the log goes on without a cipher.
  return [key](int fd, const char* mode) {
    VFILE* const file = zbfile_fdopen(fd, mode);
    if (file != nullptr && !key.empty() && zbfile_set_crypt(file, "", key.c_str()) < 0) warn_of_unused_key();
    return file;
  };
}

// Borrows `path` and `notes`, which must outlive the target; the key is copied.
capped_text_target text_target(const std::string& path, const std::string& key, capped_text_notes& notes) {
  return {.path = path.c_str(), .stream = text_stream(key), .notes = &notes, .make_dirs = true};
}

VFILE* open_text(const capped_text_target& target, const char* mode) {
  VFILE* const file = capped_text_open(target, mode);
  if (file == nullptr) log2_debug_printf("fopen [%s] failed\n", target.path);
  return file;
}

bsvf_pcap* open_capture(const std::string& path, bool append) {
  bsvf_pcap* const file = (append ? bsvf_pcap_create_append : bsvf_pcap_create)(path.c_str(), BSV_TYPE_LOG_BE);
  if (file != nullptr) return file;
  // EACCES can also mean plain missing permission, so a refused link must be on record too before
  // one is blamed.
  if (errno == EACCES && !os_link_refused().link.empty()) {
    std::fprintf(stderr, "log file %s: %s\n", path.c_str(), os_link_refusal_text(os_link_refused()).c_str());
  }
  log2_debug_printf("bsvf_pcap_file %s err\n", path.c_str());
  return nullptr;
}

// `user` is the state that log_file_open registered. The dumper needs no null check, since
// log_file_close withdraws this callback before it drops the dumper.
void log_file_pcap_record(int /*flags*/, const void* record, size_t len, void* user) {
  const auto* const state = static_cast<const log_file_state*>(user);
  bsvf_pcap_write(state->dumper.get(), record, len);
  // Passed with each record, so that a cap changed later reaches a file that is already open.
  bsvf_pcap_set_fsize(state->dumper.get(), state->settings.max_size);
  bsvf_pcap_flush(state->dumper.get());
}

}  // namespace

// The old output is closed first, so a failed open leaves no log file rather than the former one.
// `name` must not be null.
int log_file_open(log_file_state* state, const char* name) {
  PL_ASSERT(name != nullptr, "name!=NULL");
  log_file_close(state);
  const log_file_settings settings = log_locked_copy(state->settings);
  const std::string path = resolve_name(name, settings.dir);
  char pattern[PL_MAX_PATH];
  log_locked_set(state->pattern, str_vars_to_glob_buf(name, pattern, sizeof pattern));

  bsvf_pcap_ptr dumper;
  vfile_ptr file;
  // The resolved path decides, not `name`, so a variable may supply the ending. The match is
  // case-sensitive.
  if (path.ends_with(".pcap")) {
    dumper.reset(open_capture(path, settings.append));
  } else {
    // Serves this open only; the installed file starts with fresh notes below.
    capped_text_notes notes;
    file.reset(
        open_text(text_target(path, settings.key, notes), settings.append ? CAPPED_TEXT_APPEND : CAPPED_TEXT_CREATE));
  }
  if (!dumper && !file) return -1;

  const log_section section;
  log_file_close(state);  // Another thread may have opened one meanwhile.
  state->path = path;
  state->notes = {};
  state->file = std::move(file);
  state->dumper = std::move(dumper);
  // Registered once the dumper is in place, since the callback uses it unchecked.
  if (state->dumper) bsv_log_set_record_cb(log_file_pcap_record, state);
  return 0;
}

// The empty path is what makes log_file_write do nothing afterwards. Settings and pattern stay for
// the next open.
void log_file_close(log_file_state* state) {
  const log_section section;
  if (state->dumper) bsv_log_set_record_cb(nullptr, nullptr);
  state->dumper.reset();
  state->file.reset();
  state->path.clear();
}

// Also returns the settings to their defaults, unlike log_file_close. Closing comes first because
// clearing the state alone would leave the record callback registered without a dumper.
void log_file_init(log_file_state* state) {
  const log_section section;
  log_file_close(state);
  *state = {};
}

void log_file_exit(log_file_state* state) { log_file_init(state); }

// Takes no lock itself, so the caller must hold the log's. Having no text log to write to counts
// as success.
int log_file_write(log_file_state* state, int level, const char* tag, std::string_view text) {
  if (state->path.empty() || state->dumper) return 0;
  // If the file was deleted or moved away, the open stream would go on writing to something no
  // longer found at the path. Dropping it makes capped_text_append open the path again.
  if (os_file_exist(state->path.c_str()) != 1) state->file.reset();

  char time[OS_TIME_TEXT_SIZE];
  char thread_name[OS_THREAD_NAME_TEXT_SIZE];
  char head[HEAD_SIZE];
  str_sprintf_s2(head, sizeof head, "%s %-5s %d --- [%s] %s ", os_time_now_str(OS_TIME_FULL_US, time, sizeof time),
                 log_int_2_word(level), os_getpid(), os_thread_name_get(thread_name, sizeof thread_name), tag);
  // The target is rebuilt from the state for each line, so a reopened or trimmed file gets the
  // current key, and the notes carry over between lines.
  return capped_text_append(state->file, text_target(state->path, state->settings.key, state->notes), head, text,
                            state->settings.max_size);
}

// A relative directory is taken from that of the executable, not from the working directory.
// Failing to make it is only traced and the setting is stored anyway; opening a text log tries
// again to make what is missing.
int log_file_set_dir(log_file_state* state, const char* dir) {
  char path[PL_MAX_PATH];
  if (path_is_absolute(dir)) {
    str_safecopy(path, sizeof path, dir);
  } else if (os_exe_get_dir(path, sizeof path) == 0) {
    path_append(path, dir);
  } else {
    return -1;
  }
  if (os_mkdirs(path) < 0) log2_debug_printf("os_mkdirs %s failed\n", path);
  return log_locked_set(state->settings.dir, path);
}

// A smaller size is raised to LOG_FILE_MIN_SIZE without an error.
int log_file_set_size(log_file_state* state, int bytes) {
  return log_locked_set(state->settings.max_size, std::max(bytes, LOG_FILE_MIN_SIZE));
}

// Counts from the next log_file_open. Reopening during a write appends whatever the mode, so "w"
// does not empty the log halfway.
int log_file_set_mode(log_file_state* state, const char* mode) {
  if (sv_of(mode) == "a" || sv_of(mode) == "w") return log_locked_set(state->settings.append, *mode == 'a');
  log2_debug_printf("mode %s err\n", sv_of(mode).data());
  return -1;
}

// The key is stored in either case and used when the file is next opened; 0 means that a text log
// open now has taken it. `key` must not be null, as a std::string is assigned from it.
int log_file_set_key(log_file_state* state, const char* key) {
  {
    const log_section section;
    state->settings.key = key;
    if (state->file && zbfile_set_crypt(state->file.get(), "", key) == 0) return 0;
  }
  // Logged after the section has ended, since a line logged under the lock would be dropped.
  warn_of_unused_key();
  return -1;
}

int log_file_set_max_num(log_file_state* state, int count) {
  const std::string dir = log_locked_copy(state->settings.dir);
  const std::string pattern = log_locked_copy(state->pattern);
  // A name that is all variables, such as $pid.log, would match files that are no logs.
  const bool tells_logs_apart = pattern.find_first_not_of("?*") != std::string::npos;
  // With a count below 2, no directory set, or a pattern of wildcards alone, nothing is pruned,
  // and that is no failure.
  if (count < MIN_KEPT_FILES || dir.empty() || !tells_logs_apart) return 0;
  os_dir_prune(dir.c_str(), pattern.c_str(), count, log_file_get_name(state).c_str());
  return 0;
}

std::string log_file_get_name(const log_file_state* state) { return log_locked_copy(state->path); }

int log_file_get_max_size(const log_file_state* state) { return log_locked_copy(state->settings.max_size); }

// Gives -1 for a capture file too, as only the text stream is asked.
int log_file_get_handle(const log_file_state* state) {
  const log_section section;
  return state->file ? zbfile_fileno(state->file.get()) : -1;
}
