#include "libsh/ledit/line_view.h"

#include <algorithm>

#include "libsh/ledit/ledit.h"
#include "libsh/ledit/screen.h"

namespace {

int prompt_color = LEDIT_COLOR_DEFAULT;

}  // namespace

void ledit_prompt_color_set(int color) { prompt_color = color; }

void line_view::ledit_refresh(std::string_view text, size_t cursor) {
  if (!drawn_) draw_prompt();
  if (text != shown_) {
    const size_t same = std::ranges::mismatch(text, shown_).in1 - text.begin();
    // Blanks cover the rest of a text that was longer.
    std::string changed{text.substr(same)};
    changed.resize(std::max(text.size(), shown_.size()) - same, ' ');
    move_to(same);
    ledit_print(changed);
    advance(changed.size());
    shown_ = text;
  }
  move_to(cursor);
}

void line_view::leave() {
  move_to(shown_.size());
  ledit_new_line();
  forget();
}

void line_view::erase() {
  // Terminals wrap their rows anew when the width changes, so the new width tells where the prompt is.
  columns_ = ledit_screen_columns();
  ledit_cursor_move(-static_cast<int>(row_of(cursor_)), 0);
  ledit_print("\r\033[J");
  forget();
}

void line_view::draw_prompt() {
  columns_ = ledit_screen_columns();
  shown_.clear();
  cursor_ = 0;
  drawn_ = true;
  ledit_print("\r");
  ledit_print_colored(prompt_, prompt_color);
  if (!prompt_.empty()) advance(0);
}

void line_view::move_to(size_t place) {
  const auto column_of = [this](size_t at) { return static_cast<int>((prompt_.size() + at) % columns_); };
  ledit_cursor_move(static_cast<int>(row_of(place)) - static_cast<int>(row_of(cursor_)),
                    column_of(place) - column_of(cursor_));
  cursor_ = place;
}

void line_view::advance(size_t count) {
  cursor_ += count;
  // After a full row the terminal keeps its cursor on that row until one more character comes.
  if ((prompt_.size() + cursor_) % columns_ == 0) ledit_print(" \b");
}
