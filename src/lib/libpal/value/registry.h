// Registries through which modules offer views (rvar), callables (fvar) and settable variables (dvar) to the shell.
//
// A registry keeps only the addresses of its entries, which must outlive it. It has no lock: fill it before another
// thread reads it. Every text that it answers is new, null when out of memory, and freed by the caller with os_free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/value/value.h"

struct str_array;

struct rvar {
  const char* name;
  const char* desc;
  char* (*fn)();  ///< Answers a text from os_malloc, or null.
};

struct fvar {
  const char* name;
  const char* desc;
  int (*fn)(void* session, int argc, char** argv);
};

inline constexpr uint32_t DVAR_KIND_STRING = 0;
inline constexpr uint32_t DVAR_KIND_ENUM = 1;

/// The sizes of the buffers for a variable's value and for the reason why it was not set.
inline constexpr size_t DVAR_VALUE_SIZE = 8192;
inline constexpr size_t DVAR_ERROR_SIZE = 4096;

struct dvar {
  const char* name;
  uint32_t kind;
  const char* range;  ///< The allowed values, separated by "|".
  const char* desc;
  int (*set_fn)(const char* text, char* errbuf);
  int (*get_fn)(char* buf, size_t size);
  value2 value;  ///< An int or a pointer to one; stands in for a function that is missing.
};

template <typename Entry>
struct var_mgr;

/// What the three kinds have in common; each kind's own names for these follow below.
template <typename Entry>
struct var_mgr_ops {
  [[nodiscard]] static var_mgr<Entry>* create();
  static void destroy(var_mgr<Entry>* mgr);
  /// Answers -1, and logs why, for a name that is taken or an entry that could not be used.
  static int add(var_mgr<Entry>* mgr, Entry* entry);
  static Entry* find(const var_mgr<Entry>* mgr, const char* name);
  static bool exists(const var_mgr<Entry>* mgr, const char* name);
  /// A new array that does not own the names, in the order of registration.
  [[nodiscard]] static str_array* names(const var_mgr<Entry>* mgr);
};

using rvar_mgr = var_mgr<const rvar>;
inline constexpr auto& rvar_mgr_new = var_mgr_ops<const rvar>::create;
inline constexpr auto& rvar_mgr_free = var_mgr_ops<const rvar>::destroy;
inline constexpr auto& rvar_mgr_add = var_mgr_ops<const rvar>::add;
inline constexpr auto& rvar_mgr_find = var_mgr_ops<const rvar>::find;
inline constexpr auto& rvar_mgr_exists = var_mgr_ops<const rvar>::exists;
inline constexpr auto& rvar_mgr_names = var_mgr_ops<const rvar>::names;
using rvar_mgr_ptr = pl_owner<rvar_mgr, rvar_mgr_free>;

/// The view's text; null when there is no such view.
[[nodiscard]] char* rvar_mgr_call(const rvar_mgr* mgr, const char* name);
[[nodiscard]] char* rvar_mgr_dump(const rvar_mgr* mgr);

using fvar_mgr = var_mgr<const fvar>;
inline constexpr auto& fvar_mgr_new = var_mgr_ops<const fvar>::create;
inline constexpr auto& fvar_mgr_free = var_mgr_ops<const fvar>::destroy;
inline constexpr auto& fvar_mgr_add = var_mgr_ops<const fvar>::add;
inline constexpr auto& fvar_mgr_find = var_mgr_ops<const fvar>::find;
inline constexpr auto& fvar_mgr_exists = var_mgr_ops<const fvar>::exists;
inline constexpr auto& fvar_mgr_names = var_mgr_ops<const fvar>::names;
using fvar_mgr_ptr = pl_owner<fvar_mgr, fvar_mgr_free>;

/// The callable's answer; VERR_UNIMPLEMENTED when there is no such callable.
int fvar_mgr_call(const fvar_mgr* mgr, const char* name, void* session, int argc, char** argv);
/// Each line starts with `word`.
[[nodiscard]] char* fvar_mgr_dump(const fvar_mgr* mgr, const char* word);

using dvar_mgr = var_mgr<dvar>;
inline constexpr auto& dvar_mgr_new = var_mgr_ops<dvar>::create;
inline constexpr auto& dvar_mgr_free = var_mgr_ops<dvar>::destroy;
inline constexpr auto& dvar_mgr_add = var_mgr_ops<dvar>::add;
inline constexpr auto& dvar_mgr_find = var_mgr_ops<dvar>::find;
inline constexpr auto& dvar_mgr_exists = var_mgr_ops<dvar>::exists;
inline constexpr auto& dvar_mgr_names = var_mgr_ops<dvar>::names;
using dvar_mgr_ptr = pl_owner<dvar_mgr, dvar_mgr_free>;

int dvar_mgr_get(const dvar* entry, char buf[DVAR_VALUE_SIZE]);
/// Answers 0 or a negative number; VERR_UNIMPLEMENTED when there is no such variable.
int dvar_mgr_set(const dvar_mgr* mgr, const char* name, const char* text, char errbuf[DVAR_ERROR_SIZE]);
/// A new array of the allowed values; null when there is no such variable.
[[nodiscard]] str_array* dvar_mgr_get_range(const dvar_mgr* mgr, const char* name);
/// How each variable is set.
[[nodiscard]] char* dvar_mgr_dump(const dvar_mgr* mgr);
/// One line NAME=value for each.
[[nodiscard]] char* dvar_mgr_dump_values(const dvar_mgr* mgr);
/// The texts are not escaped.
[[nodiscard]] char* dvar_mgr_json(const dvar_mgr* mgr);
