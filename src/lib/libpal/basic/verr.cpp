#include "libpal/basic/verr.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"

namespace {

[[gnu::format(printf, 6, 0)]] void fill(verr_info* err, const char* file, int line, const char* func, verrno code,
                                        const char* fmt, va_list args) {
  const errno_guard keep;
  // Formatted aside, because an argument may be the record's own text.
  char text[VERR_TEXT_SIZE];
  text[0] = '\0';
  if (fmt != nullptr) str_vsprintf_s2(text, sizeof text, fmt, args);

  err->file = file;
  err->func = func;
  err->line = line;
  err->code = code;
  err->eno = 0;
  str_safecopy2(err->text, sizeof err->text, text);
}

}  // namespace

const char* verr2str(verrno code) {
  for (const verr_msg* row = verrmsg_table; row->message != nullptr; ++row) {
    if (row->code == code) return row->message;
  }
  PL_LOG(LOG2_DBG, "Invalid errno=%d (0x%x)\n", code, code);
  return "Invalid error code";
}

void verr_info_set(verr_info* err, const char* file, int line, const char* func, verrno code, const char* fmt, ...) {
  if (err == nullptr) return;
  va_list args;
  va_start(args, fmt);
  fill(err, file, line, func, code, fmt, args);
  va_end(args);
}

void verr_info_set_suffix(verr_info* err, const char* file, int line, const char* func, verrno code, const char* suffix,
                          const char* fmt, ...) {
  if (err == nullptr) return;
  const std::string tail{suffix};
  va_list args;
  va_start(args, fmt);
  fill(err, file, line, func, code, fmt, args);
  va_end(args);
  const char* const blank = std::string_view{err->text}.ends_with(' ') ? "" : " ";
  str_safecat(err->text, sizeof err->text, (blank + tail).c_str());
}

void verr_info_set_errno(verr_info* err, const char* file, int line, const char* func, int eno) {
  if (err == nullptr) return;
  const errno_guard keep;
  verr_info_set(err, file, line, func, os_verr_get(eno), "%s", os_strerror(eno));
  err->eno = eno > 0 ? eno : 0;
}

void verr_info_clear(verr_info* err) {
  if (err == nullptr) return;
  err->file = err->func = "";
  err->line = 0;
  err->code = VERR_OK;
  err->eno = 0;
  err->text[0] = '\0';
}

const char* verr_info_msg(const verr_info* err) { return err->text[0] != '\0' ? err->text : verr2str(err->code); }

int verr_info_errno(const verr_info* err) { return err->eno != 0 ? err->eno : verr_2_posix(err->code); }

void verr_info_copy(verr_info* dst, const verr_info* src) {
  dst->file = src->file;
  dst->func = src->func;
  dst->line = src->line;
  dst->code = src->code;
  dst->eno = src->eno;
  str_safecopy2(dst->text, sizeof dst->text, src->text);
}

const char* os_strerror(int eno) { return eno == 0 ? "ok" : std::strerror(eno); }

const char* os_errno_str() { return os_strerror(errno); }

char* os_strerror_r(int eno, char* buf, size_t size) {
  const std::string_view text = sv_trim(os_strerror(eno));
  if (text.empty()) {
    str_sprintf_s2(buf, size, "unkown os_errno=%u (0x%x)", eno, eno);
  } else {
    sv_store_cut(buf, size, text);
  }
  return buf;
}
