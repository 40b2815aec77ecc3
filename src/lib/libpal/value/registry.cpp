#include "libpal/value/registry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/basic/verr_codes.h"
#include "libpal/memory/alloc.h"
#include "libpal/memory/mem_array.h"
#include "libpal/string/bounded.h"
#include "libpal/string/quote.h"
#include "libpal/string/str_array.h"
#include "libpal/string/view.h"

template <typename Entry>
struct var_mgr {
  mem_array entries;
};

namespace {

/// Whether a view or a callable can be used; logs why not.
template <typename Entry>
bool usable(const Entry& entry) {
  if (entry.fn != nullptr) return true;
  PL_LOG(LOG2_ERR, "var=%s init error\n", entry.name);
  return false;
}

bool usable(const dvar& entry) {
  if (entry.set_fn != nullptr || value2_has_int(&entry.value)) return true;
  PL_LOG(LOG2_ERR, "var=%s set error\n", entry.name);
  return false;
}

/// The texts that `describe` gives for the entries, one after another.
template <typename Entry, typename Describer>
std::string listing(const var_mgr<Entry>* mgr, Describer describe) {
  std::string text;
  for (const void* const entry : mgr->entries) text += describe(*static_cast<const Entry*>(entry));
  return text;
}

template <typename Entry>
char* usage_listing(const var_mgr<Entry>* mgr, const char* word) {
  return sv_dup(listing(mgr, [word](const Entry& entry) {
    return str_format("%s %s -- %s\n", word, entry.name, sv_of(entry.desc).data());
  }));
}

std::string value_text(const dvar& entry) {
  char text[DVAR_VALUE_SIZE];
  dvar_mgr_get(&entry, text);
  return text;
}

std::string value_line(const dvar& entry) {
  return str_format("%s=%s\n", entry.name, str_sq_quoted(value_text(entry)).c_str());
}

std::string json_object(const dvar& entry) {
  const bool enumerated = entry.kind == DVAR_KIND_ENUM;
  std::string text = str_format(R"({"desc":"%s","name":"%s","value":"%s","type":"%s")", sv_of(entry.desc).data(),
                                entry.name, value_text(entry).c_str(), enumerated ? "enum" : "string");
  if (enumerated) {
    std::string range{sv_of(entry.range)};
    std::ranges::replace(range, '|', '/');
    text += str_format(R"(,"range":"%s")", range.c_str());
  }
  return text + "},";
}

}  // namespace

template <typename Entry>
var_mgr<Entry>* var_mgr_ops<Entry>::create() {
  os_object<var_mgr<Entry>> mgr = os_make<var_mgr<Entry>>();
  return mgr && mem_array_init(&mgr->entries) == 0 ? mgr.release() : nullptr;
}

template <typename Entry>
void var_mgr_ops<Entry>::destroy(var_mgr<Entry>* mgr) {
  if (mgr != nullptr) mem_array_fini(&mgr->entries);
  os_delete(mgr);
}

template <typename Entry>
int var_mgr_ops<Entry>::add(var_mgr<Entry>* mgr, Entry* entry) {
  if (exists(mgr, entry->name)) {
    PL_LOG(LOG2_ERR, "error: var=%s already exists\n", entry->name);
    return -1;
  }
  return usable(*entry) ? mem_array_add(&mgr->entries, const_cast<std::remove_const_t<Entry>*>(entry)) : -1;
}

template <typename Entry>
Entry* var_mgr_ops<Entry>::find(const var_mgr<Entry>* mgr, const char* name) {
  for (void* const item : mgr->entries) {
    if (auto* const entry = static_cast<Entry*>(item); std::strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

template <typename Entry>
bool var_mgr_ops<Entry>::exists(const var_mgr<Entry>* mgr, const char* name) {
  return find(mgr, name) != nullptr;
}

template <typename Entry>
str_array* var_mgr_ops<Entry>::names(const var_mgr<Entry>* mgr) {
  str_array_ptr list{str_array_new(mgr->entries.count, 0)};
  if (!list) return nullptr;
  for (void* const item : mgr->entries) {
    if (str_array_push(list.get(), static_cast<Entry*>(item)->name) < 0) return nullptr;
  }
  return list.release();
}

template struct var_mgr_ops<const rvar>;
template struct var_mgr_ops<const fvar>;
template struct var_mgr_ops<dvar>;

char* rvar_mgr_call(const rvar_mgr* mgr, const char* name) {
  const rvar* const view = rvar_mgr_find(mgr, name);
  return view != nullptr ? view->fn() : nullptr;
}

char* rvar_mgr_dump(const rvar_mgr* mgr) { return usage_listing(mgr, "show"); }

int fvar_mgr_call(const fvar_mgr* mgr, const char* name, void* session, int argc, char** argv) {
  const fvar* const callable = fvar_mgr_find(mgr, name);
  return callable != nullptr ? callable->fn(session, argc, argv) : VERR_UNIMPLEMENTED;
}

char* fvar_mgr_dump(const fvar_mgr* mgr, const char* word) { return usage_listing(mgr, word); }

int dvar_mgr_get(const dvar* entry, char buf[DVAR_VALUE_SIZE]) {
  buf[0] = '\0';
  if (entry->get_fn != nullptr) return entry->get_fn(buf, DVAR_VALUE_SIZE) < 0 ? -1 : 0;
  if (value2_has_int(&entry->value)) return value2_get_str(&entry->value, buf, DVAR_VALUE_SIZE);
  str_safecopy(buf, DVAR_VALUE_SIZE, "error: not support");
  PL_LOG(LOG2_ERR, "error: var.name %s get=NULL error\n", entry->name);
  return -1;
}

int dvar_mgr_set(const dvar_mgr* mgr, const char* name, const char* text, char errbuf[DVAR_ERROR_SIZE]) {
  errbuf[0] = '\0';
  dvar* const entry = dvar_mgr_find(mgr, name);
  if (entry == nullptr) {
    str_sprintf_s2(errbuf, DVAR_ERROR_SIZE, "The set variable '%s' does not exist", name);
    return VERR_UNIMPLEMENTED;
  }
  return entry->set_fn != nullptr ? entry->set_fn(text, errbuf) : value2_set_str(&entry->value, text);
}

str_array* dvar_mgr_get_range(const dvar_mgr* mgr, const char* name) {
  const dvar* const entry = dvar_mgr_find(mgr, name);
  return entry != nullptr ? str_array_split(sv_of(entry->range).data(), "|") : nullptr;
}

char* dvar_mgr_dump(const dvar_mgr* mgr) {
  return sv_dup(listing(mgr, [](const dvar& entry) {
    return str_format("set %s [%s] -- %s\n", entry.name, sv_of(entry.range).data(), sv_of(entry.desc).data());
  }));
}

char* dvar_mgr_dump_values(const dvar_mgr* mgr) { return sv_dup(listing(mgr, value_line)); }

char* dvar_mgr_json(const dvar_mgr* mgr) {
  std::string objects = listing(mgr, json_object);
  if (!objects.empty()) objects.back() = ' ';
  return sv_dup('[' + objects + ']');
}
