// How a setter of key=value items treats a key that is, or is not, there already.
#pragma once

#include <string_view>
#include <vector>

enum str_set_mode : int {
  set_always = 1,     ///< Replace or add.
  set_not_exist = 2,  ///< Add only when absent.
  set_exist = 3,      ///< Replace only when present.
  del_exist = 4,      ///< Remove.
};

/// The name for messages. That of an unknown mode lasts until the next such call.
const char* str_set_mode_name(str_set_mode mode);

/// Applies `mode` to the items that have the key of `item`, which is key=value.
void str_set_item(std::vector<std::string_view>& items, str_set_mode mode, std::string_view item);
