#include "libpal/string/sep_val.h"

#include <cinttypes>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/bounded.h"
#include "libpal/string/escape.h"
#include "libpal/string/number.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

/// Where one field goes.
struct field_output {
  void* variable;
  std::optional<size_t> size;  ///< As the caller stated it.
  bool copy_text;
};

int bad_argument() {
  pl_set_errno(VERR_BAD_ARGUMENT);
  return -1;
}

int unknown_type(std::string_view type) {
  PL_LOG(LOG2_ERR, "invalid param [%.*s]", static_cast<int>(type.size()), type.data());
  return bad_argument();
}

template <typename T>
int scan_number(const char* field, const field_output& output, T (*read)(const char*), const char* size_rule) {
  if (!PL_VERIFY(output.size.value_or(sizeof(T)) == sizeof(T), size_rule)) return -1;
  *static_cast<T*>(output.variable) = read(field);
  return 0;
}

int scan_text(char* field, const field_output& output) {
  char* const text = output.copy_text ? os_strdup(field) : field;
  *static_cast<char**>(output.variable) = text;
  return text != nullptr ? 0 : -1;
}

int scan_field(std::string_view type, char* field, const field_output& output) {
  if (type == "u64") return scan_number(field, output, str_ato64u, "vlen==sizeof(uint64_t)");
  if (type == "x64") return scan_number(field, output, str_ato64x, "vlen==sizeof(uint64_t)");
  if (type == "u32") return scan_number(field, output, str_ato32u, "vlen==sizeof(uint32_t)");
  if (type == "x32") return scan_number(field, output, str_ato32x, "vlen==sizeof(uint32_t)");
  if (type == "int") return scan_number(field, output, str_atoi, "vlen==sizeof(int)");
  if (type == "str") return scan_text(field, output);
  if (type == "estr") return scan_text(str_unescape_cstr_inplace(field, nullptr), output);
  return unknown_type(type);
}

}  // namespace

int str_scanf_sep_val(const char* text, const char* separators, bool size_check, sep_val_types types, ...) {
  va_list outputs;
  va_start(outputs, types);
  const int count = str_scanf_sep_val_imp(const_cast<char*>(text), true, separators, size_check, types, outputs);
  va_end(outputs);
  return count;
}

int str_scanf_sep_val_inplace(char* text, const char* separators, bool size_check, sep_val_types types, ...) {
  va_list outputs;
  va_start(outputs, types);
  const int count = str_scanf_sep_val_imp(text, false, separators, size_check, types, outputs);
  va_end(outputs);
  return count;
}

int str_scanf_sep_val_imp(char* text, bool copy, const char* separators, bool size_check, sep_val_types types,
                          va_list outputs) {
  std::string scratch = copy ? text : "";
  char* rest = copy ? scratch.data() : text;
  int count = 0;
  for (const std::string_view type : sv_split(types, "|")) {
    char* const field = strsep(&rest, separators);
    if (field == nullptr) break;

    field_output output{.variable = va_arg(outputs, void*), .copy_text = copy};
    if (size_check) output.size = va_arg(outputs, size_t);
    if (output.variable == nullptr) return bad_argument();
    if (scan_field(type, field, output) != 0) return -1;
    ++count;
  }
  return count;
}

int str_sprintf_sep_val(char* out, size_t size, const char* separator, sep_val_types types, ...) {
  va_list values;
  va_start(values, types);
  const int count = str_sprintf_sep_val_imp(out, size, separator, types, values);
  va_end(values);
  return count;
}

int str_sprintf_sep_val_imp(char* out, size_t size, const char* separator, sep_val_types types, va_list values) {
  out[0] = '\0';
  std::string line;
  int count = 0;
  for (const std::string_view type : sv_split(types, "|")) {
    if (count++ > 0) line += separator;
    if (type == "u64" || type == "x64") {
      line += str_format(type == "u64" ? "%" PRIu64 : "%" PRIx64, va_arg(values, uint64_t));
    } else if (type == "u32" || type == "x32") {
      line += str_format(type == "u32" ? "%u" : "%x", va_arg(values, uint32_t));
    } else if (type == "int") {
      line += str_format("%d", va_arg(values, int));
    } else if (type == "str") {
      line += sv_of(va_arg(values, const char*));
    } else {
      return unknown_type(type);
    }
  }
  return str_store_or_clear(out, size, line) == 0 ? count : -1;
}
