// The words of a command line, as str_split_cmdline splits them, in storage of their own.
#pragma once

#include <vector>

#include "libpal/string/cmdline.h"

class arg_vector {
 public:
  explicit arg_vector(const char* line) {
    size_t slots = 0;
    size_t size = 0;
    str_split_cmdline(line, nullptr, nullptr, &slots, &size);
    words_.resize(slots);
    chars_.resize(size);
    str_split_cmdline(line, words_.data(), chars_.data(), &slots, &size);
  }
  arg_vector(const arg_vector&) = delete;
  arg_vector& operator=(const arg_vector&) = delete;

  /// At least 1: an empty line is one empty word.
  int argc() const { return static_cast<int>(words_.size()) - 1; }
  /// A null follows the last word.
  char** argv() { return words_.data(); }

 private:
  std::vector<char*> words_;
  std::vector<char> chars_;
};
