// Variables in configured texts, written $name, ${name} or %name%. A name without a value stays visible in the result.
// A new text is freed with os_free. A routine with an `out` answers it, empty when the result does not fit.
#pragma once

#include <cstddef>

struct str_buf;

/// Answers a new text, which the expander frees, or null when the name has no value.
using str_var_getter = char* (*)(const char* name, void* context);

[[nodiscard]] char* str_var_env_getter(const char* name, void* context);
/// Gives "?*" for every name, which turns a template of file names into a pattern that matches them.
[[nodiscard]] char* str_var_glob_getter(const char* name, void* context);

/// The "$" forms. Without braces, a name ends at one of \-/:=$ and nowhere else.
[[nodiscard]] char* str_expand_vars_imp(const char* text, str_var_getter getter, void* context);
[[nodiscard]] char* str_expand_vars(const char* text);
char* str_expand_vars_buf(const char* text, char* out, size_t size);
[[nodiscard]] char* str_expand_vars_glob(const char* text);
char* str_vars_to_glob_buf(const char* text, char* out, size_t size);

/// Appends the value of one name, or logs it with `text` and appends "${name}". Answers 0, or -1 when memory runs out.
int str_var_get(const char* text, str_buf* builder, str_var_getter getter, void* context, const char* name);

/// The "%" form.
[[nodiscard]] char* str_expand_pct_vars(const char* text, str_var_getter getter, void* context);
[[nodiscard]] char* str_expand_pct_vars_env(const char* text);
char* str_expand_pct_vars_buf(const char* text, char* out, size_t size);
