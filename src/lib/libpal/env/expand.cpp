#include "libpal/env/expand.h"

#include "libpal/basic/log.h"
#include "libpal/env/environment.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/store.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/view.h"

namespace {

/// A '{' does not end a name, but opens its braced part.
constexpr std::string_view NAME_ENDS = "\\-/:=${";

std::string value_of(const char* text, str_var_getter getter, void* context, const std::string& name) {
  if (const os_text value{getter(name.c_str(), context)}) return value.get();
  PL_LOG_AS("str_var_get", LOG2_ERR, "[%s] var=[%s] get_failed", text, name.c_str());
  return "${" + name + '}';
}

char* store_result(char* out, size_t size, char* expanded) {
  const os_text owner{expanded};
  return str_stored(out, size, sv_of(expanded));
}

}  // namespace

char* str_var_env_getter(const char* name, void* /*context*/) { return os_strdup(os_getenv(name)); }

char* str_var_glob_getter(const char* /*name*/, void* /*context*/) { return os_strdup("?*"); }

char* str_expand_vars_imp(const char* text, str_var_getter getter, void* context) {
  std::string result;
  for (std::string_view rest = sv_of(text); !rest.empty();) {
    result += sv_take_until(rest, "$");
    if (!sv_consume(rest, "$")) break;

    std::string name{sv_take_until(rest, NAME_ENDS)};
    if (sv_consume(rest, "{")) {
      name += sv_take_until(rest, "}");
      if (!sv_consume(rest, "}")) {
        PL_LOG(LOG2_ERR, "[%s] syntax error", text);
        result += "${" + name;
        break;
      }
    }
    if (!name.empty()) result += value_of(text, getter, context, name);
  }
  return sv_dup(result);
}

char* str_expand_vars(const char* text) { return str_expand_vars_imp(text, str_var_env_getter, nullptr); }

char* str_expand_vars_buf(const char* text, char* out, size_t size) {
  return store_result(out, size, str_expand_vars(text));
}

char* str_expand_vars_glob(const char* text) { return str_expand_vars_imp(text, str_var_glob_getter, nullptr); }

char* str_vars_to_glob_buf(const char* text, char* out, size_t size) {
  return store_result(out, size, str_expand_vars_glob(text));
}

int str_var_get(const char* text, str_buf* builder, str_var_getter getter, void* context, const char* name) {
  return str_buf_append_str(builder, value_of(text, getter, context, name).c_str());
}

char* str_expand_pct_vars(const char* text, str_var_getter getter, void* context) {
  std::string result;
  for (std::string_view rest = sv_of(text); !rest.empty();) {
    result += sv_take_until(rest, "%");
    if (!sv_consume(rest, "%")) break;

    const std::string name{sv_take_until(rest, "%")};
    if (!sv_consume(rest, "%")) {
      result += '%' + name;
    } else if (!name.empty()) {
      const os_text value{getter(name.c_str(), context)};
      result += value ? value.get() : '%' + name + '%';
    }
  }
  return sv_dup(result);
}

char* str_expand_pct_vars_env(const char* text) { return str_expand_pct_vars(text, str_var_env_getter, nullptr); }

char* str_expand_pct_vars_buf(const char* text, char* out, size_t size) {
  return store_result(out, size, str_expand_pct_vars_env(text));
}
