/*
 * Turns a configuration, read from a path or given as text, into changes to a log context.
 * log2_init_imp gets the context, loads the configuration and walks a fixed table of keys, so the
 * order of the keys in the text does not matter. Each row hands its value to log2_ioctl or to a
 * log file routine, and the answers are dropped, so a bad value does not stop the rows after it.
 * The "log.level" variable reads and changes the level of the process-wide context later on.
 */
#include "liblog/setup.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "libconf/conf.h"
#include "liblog/context.h"
#include "liblog/trace.h"
#include "libpal/env/environment.h"
#include "libpal/string/bounded.h"
#include "libpal/string/number.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "libpal/utils/size_text.h"

namespace {

// Stricter than LOG_FILE_MIN_SIZE, which is 1024: a configured size of 1500 is refused.
constexpr int MIN_CONFIGURED_FILE_SIZE = 2048;
constexpr const char* LEVEL_NAMES = "verb|dbg|info|noti|warn|err|crit";

// The code is a template argument so that each instance is a plain function that fits the table's
// `apply` pointer.
template <int Code>
void apply_text(log2_ctx* ctx, const char* value) {
  log2_ioctl(ctx, Code, value);
}

// For outputs that have a switch besides their target. The switch goes on whatever the first call
// answered.
template <int Code, int SwitchCode>
void apply_output(log2_ctx* ctx, const char* value) {
  log2_ioctl(ctx, Code, value);
  log2_ioctl(ctx, SwitchCode, 1);
}

void apply_debug(log2_ctx* /*ctx*/, const char* value) {
  // Only the exact text "1" counts. As the first row of the table, it lets the traces of the later
  // rows appear.
  if (sv_of(value) == "1") log2_debug_enable();
}

void apply_file_mode(log2_ctx* ctx, const char* value) { log_file_set_mode(&ctx->file, value); }

void apply_file_count(log2_ctx* ctx, const char* value) { log2_ioctl(ctx, LOG2_IOCTL_FILE_NUM, str_atoi(value)); }

void apply_file_size(log2_ctx* ctx, const char* value) {
  // Capped before it is narrowed: 4294967296 becomes 2147483647, where a bare cast would give 0.
  const int size = static_cast<int>(std::min<uint64_t>(str_size_parse(value), INT_MAX));
  if (size < MIN_CONFIGURED_FILE_SIZE) {
    PL_LOG(LOG2_WARN, "log2_ioctl log.file_size=%d (must>=%d error)\n", size, MIN_CONFIGURED_FILE_SIZE);
    // The size that was in force stays.
    return;
  }
  log2_debug_printf("log2_ioctl log.file_size=%d\n", size);
  log2_ioctl(ctx, LOG2_IOCTL_FILE_SIZE, size);
}

// How apply_section shows a value in the debug trace. Even a plain one passes through url_masked
// first.
enum class traced { plainly, as_secret, never };

struct setting {
  const char* key;
  void (*apply)(log2_ctx* ctx, const char* value);
  traced trace = traced::plainly;
};

/// In the order in which they apply: the directory and the mode come before the file, pruning and the key after it.
constexpr setting SETTINGS[] = {
    {"debug", apply_debug},
    {"level", apply_text<LOG2_IOCTL_LEVEL_STR>},
    {"flags", apply_text<LOG2_IOCTL_FLAGS_STR>},
    {"syslog", apply_output<LOG2_IOCTL_SYSLOG_URL, LOG2_IOCTL_SYSLOG_ON>},
    {"bsvlog", apply_text<LOG2_IOCTL_BSVNET_URL>},
    {"file_dir", apply_text<LOG2_IOCTL_FILE_DIR>},
    {"file_mode", apply_file_mode, traced::never},
    {"file", apply_output<LOG2_IOCTL_FILE, LOG2_IOCTL_FILE_ON>},
    {"max_num_file", apply_file_count},
    {"key", apply_text<LOG2_IOCTL_FILE_KEY>, traced::as_secret},
    {"file_size", apply_file_size},
};

void apply_section(log2_ctx* ctx, const conf_handle* conf, const std::string& section) {
  for (const setting& row : SETTINGS) {
    const char* const value = conf_get_str(conf, section.c_str(), row.key, "");
    // A key that is absent and one with an empty value look the same here, so an empty value
    // cannot reset a setting.
    if (*value == '\0') continue;
    if (row.trace != traced::never) {
      log2_debug_printf("log.%s=%s\n", row.key, row.trace == traced::as_secret ? "***" : url_masked(value).c_str());
    }
    row.apply(ctx, value);
  }
}

/// `shown` stands for `source` in the trace.
conf_handle_ptr load(std::string_view type, const char* source, const char* shown) {
  if (type != "ini_file" && type != "ini_str") {
    log2_debug_printf("type [%s] error\n", type.data());
    return nullptr;
  }
  const bool is_file = type == "ini_file";
  conf_handle_ptr conf{is_file ? conf_load(source) : conf_load_str(source, CONF_DRIVER_INI)};
  if (!conf) log2_debug_printf("%s [%s] failed\n", is_file ? "conf_load" : "conf_load_str", shown);
  return conf;
}

constinit dvar g_level_variable{
    .name = "log.level",
    .kind = DVAR_KIND_ENUM,
    .range = LEVEL_NAMES,
    .desc = "Set log output level",
    .set_fn = log2_dvar_set,
    .get_fn = log2_dvar_get,
};

}  // namespace

log2_ctx* log2_init_imp(const char* type, const char* conf, const char* name) {
  // Comes before the configuration is loaded, so that a failure to load can be traced; the "debug"
  // key would take effect too late for that.
  if (os_getenv_int("ZB_LOG_DBG") != 0) log2_debug_enable();
  log2_ctx* const ctx = log2_ctx_for_setup();

  // The text of a configuration may hold the key.
  const char* const shown = sv_of(type) == "ini_str" ? "***" : sv_of(conf).data();
  log2_debug_printf("conf=[%s]\n", shown);
  // Without a configuration the caller still gets the context, with its settings untouched.
  if (ctx == nullptr || conf == nullptr) return ctx;
  if (const conf_handle_ptr loaded = load(sv_of(type), conf, shown)) {
    // The name "net" reads the section "log_net"; null reads "log".
    apply_section(ctx, loaded.get(), name != nullptr ? str_format("log_%s", name) : "log");
  }
  return ctx;
}

log2_ctx* log2_init_file(const char* file, const char* name) { return log2_init_imp("ini_file", file, name); }

log2_ctx* log2_init_str(const char* text, const char* name) { return log2_init_imp("ini_str", text, name); }

int log2_add_dvar(dvar_mgr* mgr) { return dvar_mgr_add(mgr, &g_level_variable); }

// Null selects the process-wide context, here and in log2_dvar_set.
int log2_dvar_get(char* buf, size_t size) { return sv_store(buf, size, log2_get_level_name(nullptr)) ? 0 : -1; }

int log2_dvar_set(const char* text, char* errbuf) {
  if (log2_set_level_name(nullptr, text) == 0) return 0;
  str_sprintf_s2(errbuf, DVAR_ERROR_SIZE, "invalid param [%s]\n", sv_of(text).data());
  return -1;
}

const char* log2_level_names_text() { return LEVEL_NAMES; }

// The names repeat those of LEVEL_NAMES, so a level added there needs a line here too. A higher
// number lets more lines through.
const char* log2_level_values_text() {
  return "log.verb=8\nlog.dbg=7\nlog.info=6\nlog.noti=5\nlog.warn=4\nlog.err=3\nlog.crit=2";
}
