#include "libpal/string/set_mode.h"

#include <algorithm>

#include "libpal/utils/id_table.h"

namespace {

constexpr pl_id_entry MODE_NAMES[] = {
    {set_always, "set_always"},
    {set_not_exist, "set_not_exist"},
    {set_exist, "set_exist"},
    {del_exist, "del_exist"},
};

}  // namespace

const char* str_set_mode_name(str_set_mode mode) { return pl_id_table_name(mode, MODE_NAMES); }

void str_set_item(std::vector<std::string_view>& items, str_set_mode mode, std::string_view item) {
  const std::string_view key_and_sign = item.substr(0, item.find('=') + 1);
  const auto has_key = [key_and_sign](std::string_view other) { return other.starts_with(key_and_sign); };

  if (std::ranges::none_of(items, has_key)) {
    if (mode == set_always || mode == set_not_exist) items.push_back(item);
  } else if (mode == set_always || mode == set_exist) {
    std::ranges::replace_if(items, has_key, item);
  } else if (mode == del_exist) {
    std::erase_if(items, has_key);
  }
}
