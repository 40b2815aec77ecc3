// A pseudo-terminal.
#pragma once

#include <string>

#include "libpal/basic/owner.h"

class terminal_pair {
 public:
  terminal_pair();

  /// The far end of the line, which the test drives.
  int master() const { return master_.get(); }
  /// The device to open.
  std::string path() const;

 private:
  unique_fd master_;
};
