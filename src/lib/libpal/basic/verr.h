// How a failure travels upward: a status code, and its detail in a record that the caller owns.
#pragma once

#include <cerrno>
#include <cstddef>

#include "libpal/basic/verr_codes.h"

struct verr_msg {
  const char* message;
  verrno code;
};

/// Every code with its text, ended by a row without a message.
extern const verr_msg verrmsg_table[];

inline constexpr size_t VERR_TEXT_SIZE = 4096;

/// Points only to constant texts, so it is copied by value and never freed. Its owner does any locking.
struct verr_info {
  const char* file;
  const char* func;
  int32_t line;
  verrno code;
  int32_t eno;                ///< The errno value that reported the failure; 0 when none did.
  char text[VERR_TEXT_SIZE];  ///< When empty, the code's own text stands in.
};

/// The constant text of a code; "Invalid error code" for an unknown one.
const char* verr2str(verrno code);

/// Fills the record, cutting a long text. A null `fmt` leaves the text empty; a null `err` does nothing. An argument
/// may point into the record's own text. Keeps errno.
[[gnu::format(printf, 6, 7)]] void verr_info_set(verr_info* err, const char* file, int line, const char* func,
                                                 verrno code, const char* fmt, ...);
/// As verr_info_set, followed by a blank and `suffix`. When those do not fit, the text is empty.
[[gnu::format(printf, 7, 8)]] void verr_info_set_suffix(verr_info* err, const char* file, int line, const char* func,
                                                        verrno code, const char* suffix, const char* fmt, ...);

/// Fills the record from an errno value: its code, the C library's text, and the value itself, which
/// verr_info_errno then answers as it is. A null `err` does nothing. Keeps errno.
void verr_info_set_errno(verr_info* err, const char* file, int line, const char* func, int eno);

/// Records a failure at the caller's position: with a message, with the code's own text, or from errno.
#define VERR_SET(err, code, ...) verr_info_set((err), __FILE__, __LINE__, __func__, (code), __VA_ARGS__)
#define VERR_SET_CODE(err, code) VERR_SET(err, code, nullptr)
#define VERR_SET_ERRNO(err) verr_info_set_errno((err), __FILE__, __LINE__, __func__, errno)

/// Back to success, without touching the whole text buffer. A null `err` does nothing.
void verr_info_clear(verr_info* err);
const char* verr_info_msg(const verr_info* err);
/// The errno value for the record's failure: the one that reported it, else the one of its code. Codes fold several
/// values into one, so only the first is sure to be the value that the system gave.
int verr_info_errno(const verr_info* err);
void verr_info_copy(verr_info* dst, const verr_info* src);

/// The two conversions are not inverses: several errno values fold into one code. An unknown code is logged and gives
/// EPERM; an unknown errno is logged and gives VERR_FAILURE.
int verr_2_posix(verrno code);
verrno os_verr_get(int eno);

/// Sets errno from a code, and answers it.
int verr_set_errno(verrno code);
int pl_set_errno(verrno code);

/// The C library's text for an errno value; "ok" for 0.
const char* os_strerror(int eno);
const char* os_errno_str();
/// The same, trimmed and cut to fit `buf`, which it answers.
char* os_strerror_r(int eno, char* buf, size_t size);
