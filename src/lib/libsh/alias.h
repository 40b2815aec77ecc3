// The alias table: words that stand for the start of a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct libsh_alias {
  std::string name;
  std::string value;
};

/// Defines the default aliases. Answers 0.
int alias_init();

/// Null when the word is no alias. Valid until the table changes.
const libsh_alias* libsh_alias_find(std::string_view name);
/// An alias that is defined again keeps its place in the listing.
void libsh_alias_set(std::string_view name, std::string_view value);
/// Answers whether there was such an alias.
bool libsh_alias_remove(std::string_view name);
void libsh_alias_free_all();

/// Every alias, in the table's order.
std::vector<libsh_alias> libsh_alias_list();
