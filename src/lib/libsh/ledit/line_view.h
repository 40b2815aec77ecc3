// The prompt and the line on the screen, wrapped at its width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Remembers what it has drawn, so that a key costs only the bytes that change: consoles are often slow serial lines.
class line_view {
 public:
  explicit line_view(std::string_view prompt) : prompt_(prompt) {}

  /// Brings the screen up to date; after leave or erase it starts with the prompt, on the cursor's row.
  void ledit_refresh(std::string_view text, size_t cursor);

  /// Puts the cursor on a new row below the line, for other output.
  void leave();
  /// Takes the prompt and the line off the screen, whose width may have changed.
  void erase();
  /// For when something else has taken the line off the screen.
  void forget() { drawn_ = false; }

  size_t columns() const { return columns_; }
  /// The screen row of a place in the text, counted from the prompt's.
  size_t row_of(size_t place) const { return (prompt_.size() + place) / columns_; }

 private:
  void draw_prompt();
  void move_to(size_t place);
  void advance(size_t count);

  std::string_view prompt_;
  std::string shown_;
  size_t cursor_ = 0;
  size_t columns_ = 1;
  bool drawn_ = false;
};
