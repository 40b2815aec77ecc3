#include "libsh/alias.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::pair<const char*, const char*> DEFAULT_ALIASES[] = {
    {"a", "alias"},        {"c", "call"},       {"e", "exit"},       {"s", "show"},       {"q", "quit"},
    {"sc", "show config"}, {"sd", "show dvar"}, {"si", "show info"}, {"sl", "show llog"}, {"sm", "show memory"},
};

using alias_chain = std::vector<libsh_alias>;

/// The number of buckets and the hash decide the order in which users see the aliases listed.
std::array<alias_chain, 39> buckets;

alias_chain& chain_of(std::string_view name) {
  unsigned hash = name.empty() ? 0 : static_cast<unsigned char>(name.front()) << 4;
  for (const char c : name) hash += static_cast<unsigned char>(c);
  return buckets[hash % buckets.size()];
}

libsh_alias* find_alias(std::string_view name) {
  alias_chain& chain = chain_of(name);
  const auto alias = std::ranges::find(chain, name, &libsh_alias::name);
  return alias != chain.end() ? &*alias : nullptr;
}

}  // namespace

int alias_init() {
  for (const auto& [name, value] : DEFAULT_ALIASES) libsh_alias_set(name, value);
  return 0;
}

const libsh_alias* libsh_alias_find(std::string_view name) { return find_alias(name); }

void libsh_alias_set(std::string_view name, std::string_view value) {
  if (libsh_alias* const alias = find_alias(name)) {
    alias->value = value;
  } else {
    chain_of(name).push_back({.name = std::string{name}, .value = std::string{value}});
  }
}

bool libsh_alias_remove(std::string_view name) {
  return std::erase_if(chain_of(name), [name](const libsh_alias& alias) { return alias.name == name; }) != 0;
}

void libsh_alias_free_all() { buckets = {}; }

std::vector<libsh_alias> libsh_alias_list() {
  std::vector<libsh_alias> all;
  for (const alias_chain& chain : buckets) all.insert(all.end(), chain.begin(), chain.end());
  return all;
}
