// A child on a pseudo-terminal, and the screen that a user would see.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/basic/owner.h"
#include "support/process.h"

class terminal {
 public:
  /// Runs `body` in a fork whose controlling terminal this is.
  terminal(int rows, int columns, const std::function<int()>& body);

  child_process& child() { return *child_; }

  /// Waits for raw mode first, so that the terminal neither echoes nor acts on the keys.
  void type(std::string_view keys);
  void resize(int columns);
  void hang_up() { master_.reset(); }
  bool is_raw() const;

  /// Every row so far, those scrolled away included, without blanks at their ends. A '_' is inserted at the cursor.
  std::string screen();
  /// Each waits until the screen is so.
  testing::AssertionResult shows(std::string_view text);
  testing::AssertionResult ends_with(std::string_view text);

 private:
  void receive();
  void put(char byte);
  void control(char command, int count);

  unique_fd master_;
  unique_fd slave_;
  std::optional<child_process> child_;
  int height_;
  int width_;
  std::vector<std::string> rows_{1};
  int row_ = 0;
  int column_ = 0;  ///< Equal to the width after a full row, until the next character wraps.
  std::string escape_;
};
