#include "libpal/tframe/os_opt.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/number.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t PART_SIZE = 256;

std::span<os_opt> rows_of(os_opt* table) {
  size_t count = 0;
  while (table[count].key != nullptr) ++count;
  return {table, count};
}

os_opt* find_row(os_opt* table, std::string_view key) {
  for (os_opt& row : rows_of(table)) {
    if (sv_iequals(row.key, key)) return &row;
  }
  return nullptr;
}

void replace_text(char*& owned, char* text) { os_free(std::exchange(owned, text)); }

void set_target(const os_opt& row, const char* value) {
  if (row.type == OS_OPT_INT) {
    *static_cast<int*>(row.target) = str_atoi(value);
  } else {
    replace_text(*static_cast<char**>(row.target), os_strdup(value));
  }
}

[[noreturn]] void list_keys(os_opt* table) {
  std::printf("support the following key settings\n");
  for (const os_opt& row : rows_of(table)) std::printf("%s\n", row.key);
  std::exit(EXIT_SUCCESS);
}

}  // namespace

int os_opt_kv_get(os_opt* table, const char* text) {
  if (sv_of(text) == "list") list_keys(table);

  const sv_halves item = sv_cut(sv_of(text), '=');
  if (!item.found || item.before.size() >= PART_SIZE || item.after.size() >= PART_SIZE) {
    PL_LOG(LOG2_ERR, "%s syntax error Example: k=v\n", url_masked(sv_of(text)).c_str());
    return -1;
  }
  os_opt* const row = find_row(table, item.before);
  if (row == nullptr) {
    PL_LOG(LOG2_ERR, "unsupported key [%s]\n", url_masked(item.before).c_str());
    return -1;
  }
  replace_text(row->pending, sv_dup(item.after));
  return row->pending != nullptr ? 0 : -1;
}

int os_opt_kv_set2(os_opt* table, const char* key, const char* value) {
  const os_opt* const row = find_row(table, key);
  if (row == nullptr) {
    PL_LOG(LOG2_DBG, "unsupported key=[%s] val=[%s]\n", key, url_masked(value).c_str());
    return -1;
  }
  set_target(*row, value);
  return 0;
}

void os_opt_apply(os_opt* table) {
  for (os_opt& row : rows_of(table)) {
    if (row.pending != nullptr) set_target(row, row.pending);
    replace_text(row.pending, nullptr);
  }
}
