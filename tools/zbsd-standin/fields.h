// The fields between the tabs of a command's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/string/view.h"
#include "libzbsd/reply_text.h"

/// A field that is missing reads as an empty text, or as 0.
class command_fields {
 public:
  explicit command_fields(std::string_view data) : whole_(zbsd_text_of(data)) {
    for (const std::string_view field : sv_split(whole_, "\t")) fields_.emplace_back(field);
  }

  /// For a command of one field, in which a tab means nothing.
  const char* whole() const { return whole_.c_str(); }
  const char* text(size_t index) const { return index < fields_.size() ? fields_[index].c_str() : ""; }
  uint64_t number(size_t index, int base = 10) const { return zbsd_parse_number(text(index), base).value_or(0); }

 private:
  std::string whole_;
  std::vector<std::string> fields_;
};
